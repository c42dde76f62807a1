#pragma once
// The product web site, a build setting (TOVRA_WEB_HOST), for the links that
// shared results carry.

#include <QString>

// The site's address followed by the path ("/#/mbti").
QString tovraWebLink(const QString& path);
