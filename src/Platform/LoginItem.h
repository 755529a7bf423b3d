#pragma once

#include <QString>

#include <optional>

// The application's registration to start when the user logs in.
class LoginItem
{
public:
    virtual ~LoginItem() = default;
    // True when the application is registered to start at login.
    virtual bool isEnabled() const = 0;
    // Register or unregister; nullopt on success, else a description of the failure.
    virtual std::optional<QString> enable() = 0;
    virtual std::optional<QString> disable() = 0;
};

// An XDG autostart desktop entry, $XDG_CONFIG_HOME/autostart/<fileName>, that starts
// `executable` (the running program by default).
class AutostartLoginItem final : public LoginItem
{
public:
    explicit AutostartLoginItem(QString executable = {}, QString fileName = QStringLiteral("app.nuvek.Nuvek.desktop"));

    bool isEnabled() const override;
    std::optional<QString> enable() override;
    std::optional<QString> disable() override;

    QString entryPath() const;

private:
    QString m_executable;
    QString m_fileName;
};
