#pragma once

#include <QString>
#include <QUrl>

// Settings of the product that the windows show or open.
namespace ProductInfo {

// The product's web site, without a trailing slash.
QUrl website();
// A page of the web site: websitePage("/privacy").
QUrl websitePage(const QString &path);
// The support e-mail address and its "mailto:" link.
QString supportAddress();
QUrl supportMailLink();
// The copyright line.
QString copyright();
// The version this build was made as ("0.1.0"), or an empty text when the build gave none.
QString version();
// "Version 0.1.0", or "Version –" without a version.
QString versionLine();

} // namespace ProductInfo
