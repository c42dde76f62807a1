#pragma once
// The resource library: the mods, tools and drivers that the resources page
// lists and global search finds. Constant data in display order; every
// address lives in resource_library.cpp.

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

struct ResourceVersion {
    QString label;
    QString desc;
    QString url;
    bool preferred = false;
};

struct ModItem {
    QString name;
    QString desc;
    QString tag;
    QString url;
    QString image;  // "assets/images/mods/<name>.jpg"
};

struct ToolItem {
    QString name;
    QString desc;
    QString category;
    QString icon;  // SVG path elements on the 24-unit grid
    std::optional<QString> route;  // "#/tests"
    std::optional<QString> url;
    std::optional<QString> note;
    QList<ResourceVersion> versions;
};

struct DriverItem {
    QString name;
    QString url;
    bool isClient = false;
};

std::span<const ModItem> modItems();
std::span<const ToolItem> toolItems();
std::span<const DriverItem> webDrivers();
std::span<const DriverItem> clientDrivers();

// The first tool or driver with exactly this name (web drivers before client
// downloads), or null.
const ToolItem* toolNamed(const QString& name);
const DriverItem* driverNamed(const QString& name);
