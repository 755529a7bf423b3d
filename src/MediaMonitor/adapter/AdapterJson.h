#pragma once

#include <string>
#include <string_view>

// The media adapter's output is one JSON object per line. Texts come from players and may hold
// anything: they are written as JSON strings with quotes, backslashes and every control
// character escaped (so a text never breaks a line), and each ill-formed UTF-8 sequence is
// written as U+FFFD (so the line is always valid JSON).
namespace AdapterJson {

void appendString(std::string &out, std::string_view text);
// The shortest form that reads back as the same number; a number that is not finite
// (which JSON cannot hold) is written as 0.
void appendNumber(std::string &out, double value);

}

// Builds one JSON object member by member, in the order added.
class JsonObjectWriter
{
public:
    JsonObjectWriter &addText(std::string_view key, std::string_view text);
    JsonObjectWriter &addNumber(std::string_view key, double value);
    JsonObjectWriter &addBool(std::string_view key, bool value);
    // `json` must be a complete JSON value (e.g. another writer's text()).
    JsonObjectWriter &addJson(std::string_view key, std::string_view json);

    std::string text() const { return m_text + '}'; }

private:
    void key(std::string_view key);

    std::string m_text = "{";
};
