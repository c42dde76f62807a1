/*
 * Joins the configured host, stripped of trailing slashes, and the given path.
 */
#include "utils/web_site.h"

#include "utils/links.h"

#ifndef TOVRA_WEB_HOST
#define TOVRA_WEB_HOST "https://tovra.vorel.cn"
#endif

QString tovraWebLink(const QString& path) { return withoutTrailingSlashes(QStringLiteral(TOVRA_WEB_HOST)) + path; }
