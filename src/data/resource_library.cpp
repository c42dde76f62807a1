/*
 * Holds the resource library's mods, tools and drivers as constant lists and looks entries up by
 * name. Small builder functions turn UTF-8 literals into items and join download paths to the
 * storage host, so an entry names just its file. Each list is a function-local static, built on
 * first use and never changed afterwards. The spans and pointers handed out refer straight into
 * these arrays and stay valid until static data is destroyed at exit. Array order is the order
 * callers see.
 */
#include "data/resource_library.h"

#include <array>

// Downloads are packages on our own storage; web pages are the projects' own
// sites. The live site is its own setting because the in-app page treats it
// differently (see the allow-list of the web page).
#ifndef TOVRA_LIVE_HOST
#define TOVRA_LIVE_HOST "live.vorel.cn"
#endif

namespace {

// The host macro is joined to the literals at compile time, so it has to expand to a string
// literal. Nothing is put in front of it, unlike the live host, which gets its scheme where it is
// used. For example, mods/PEAK.zip becomes the host followed by /res/mods/PEAK.zip.
QString res(const char* path) { return QStringLiteral(TOVRA_STORAGE_HOST "/res/") + QString::fromUtf8(path); }
// The second bucket that holds two of the driver installers.
QString res2(const char* path) { return QStringLiteral(TOVRA_STORAGE_HOST "/res-drivers/") + QString::fromUtf8(path); }
// Decodes the source's UTF-8 text. The parenthesis matters: written directly against a quote, u8
// would be the language's own literal prefix and yield no QString.
QString u8(const char* s) { return QString::fromUtf8(s); }

// The parameters run name, tag, description, while ModItem is filled by position as name,
// description, tag. All three are strings, so a mix-up would compile. The picture's path is made
// from the name: PEAK needs assets/images/mods/PEAK.jpg, and renaming a mod means renaming its
// picture too.
ModItem mod(const char* name, const char* tag, const char* desc, const char* file) {
    return ModItem{u8(name), u8(desc), u8(tag), res(file), QStringLiteral("assets/images/mods/") + u8(name) + QStringLiteral(".jpg")};
}

// Sets the four fields every tool has. Route, address, note and versions stay empty unless a
// wrapper or a later assignment fills them.
ToolItem tool(const char* name, const char* desc, const char* category, const char* icon) {
    ToolItem t;
    t.name = u8(name);
    t.desc = u8(desc);
    t.category = u8(category);
    t.icon = u8(icon);
    return t;
}
// Takes the tool by value and returns it with an in-app route, so calls can be nested inside the
// list. The tools wrapped here get no address.
ToolItem routed(ToolItem t, const char* route) {
    t.route = u8(route);
    return t;
}
// The counterpart of routed for tools that open a web page or a download. The address arrives as a
// finished QString, since it may come from res, from u8 or from the live host literal.
ToolItem linked(ToolItem t, QString url) {
    t.url = std::move(url);
    return t;
}

// Web entries pass a complete address of their own, while client entries pass one built by res or
// res2. The flag is the one thing in the item that tells the two kinds apart.
DriverItem web(const char* name, const char* url) { return DriverItem{u8(name), u8(url), false}; }
DriverItem client(const char* name, QString url) { return DriverItem{u8(name), std::move(url), true}; }

// A local static is built on the first call, and C++ makes that step safe when several threads
// arrive at once. The size is part of the type: one entry too many fails to compile, but one too
// few would leave a blank item at the end, so change the number together with the list, in the
// functions below as well.
const std::array<ModItem, 6>& mods() {
    static const std::array<ModItem, 6> list = {
        mod("REPO", "整合包", "《REPO》整合模组，前置齐全、汉化到位，开黑即装即玩。", "mods/REPO.zip"),
        mod("雨中冒险2", "性能优化", "UES 优化整合包，帧数更稳、跑图更顺，联机体验拉满。", "mods/RiskOfRain2-UES.zip"),
        mod("与友赌博", "趣味玩法", "把赌场搬进游戏，和朋友欢乐梭哈，输了请客那种。", "mods/GambleWithFriends.zip"),
        mod("PEAK", "整合包", "登山冒险整合 Mod，中文化与功能模组一步到位，开箱即玩。", "mods/PEAK.zip"),
        mod("迷魅狩猎", "玩法扩展", "神秘狩猎玩法扩展，给探险加点意想不到的邪门乐趣。", "mods/MysteryHunt.zip"),
        mod("崩溃小队", "多人乱斗", "混乱多人乱斗模组，场面越崩越快乐，适合整活之夜。", "mods/CrashSquad.zip"),
    };
    return list;
}

const std::array<ToolItem, 19>& tools() {
    // The list comes from a lambda called on the spot because two tools need more than one
    // expression: Steam gets its versions and 瞄准专家 its note before they are placed in the array.
    static const std::array<ToolItem, 19> list = [] {
        ToolItem steam = linked(tool("Steam", "游戏平台客户端", "游戏相关",
                                     R"(<path d="M6 3v9a6 6 0 0 0 12 0V3"/><path d="M6 7h4M14 7h4"/>)"),
                                res("tools/SteamSetup.exe"));
        // The preferred version reuses the tool's own address, so the two cannot drift apart. It
        // reads the optional directly, which needs linked to have set it first. The second version
        // has its own installer and is not preferred.
        steam.versions = {
            ResourceVersion{u8("Steam（官方正版）"), u8("Valve 官方客户端，正版游戏首选"), *steam.url, true},
            ResourceVersion{u8("Steam 游戏管家定制版"), u8("附带库存整理与入库助手的定制安装包"),
                            res("tools/SteamManager-Setup.exe"), false},
        };
        ToolItem aim = linked(tool("瞄准专家", "无畏契约预瞄架枪训练地图", "游戏工具",
                                   R"(<circle cx="12" cy="12" r="8"/><path d="M12 2v5M12 17v5M2 12h5M17 12h5"/>)"),
                              u8("https://www.aimlab.gg/"));
        // A note is set on this tool alone; for the others the optional stays empty.
        aim.note = u8("打瓦时不要挂在后台");
        // steam and aim are copied into their places here, so anything added to them after this
        // point would not reach the list.
        return std::array<ToolItem, 19>{
            routed(tool("测试", "MBTI 与十二系 · 两种视角看见自己", "实用工具",
                        R"(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4 3.6-6 8-6s8 2 8 6"/>)"),
                   "#/tests"),
            routed(tool("玩法抽签", "无畏契约整活玩法抽签", "游戏工具",
                        R"(<rect x="3" y="3" width="18" height="18" rx="4"/><path d="M12 8v8M8 12h8"/>)"),
                   "#/play"),
            linked(tool("瞬投", "游戏投掷物点位地图", "游戏工具",
                        R"(<path d="M12 21s-7-6.2-7-11a7 7 0 0 1 14 0c0 4.8-7 11-7 11z"/><circle cx="12" cy="10" r="2.5"/>)"),
                   u8("https://www.shuntou.gg/")),
            linked(tool("视野live", "实时视野 · 在线直播", "游戏工具",
                        R"(<path d="M2 12s3.6-7 10-7 10 7 10 7-3.6 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)"),
                   QStringLiteral("https://" TOVRA_LIVE_HOST "/")),
            linked(tool("MsLab", "毫秒实验室 · 无畏契约灵敏度调试", "游戏工具",
                        R"(<circle cx="12" cy="12" r="7"/><path d="M12 12V8M12 12l3 2M12 2v2M12 20v2M2 12h2M20 12h2"/>)"),
                   u8("https://www.mslab.gg/")),
            aim,
            linked(tool("万兴优转", "视频格式转换与压缩", "装机必备",
                        R"(<rect x="2" y="6" width="14" height="12" rx="2"/><path d="m16 10 6-3v10l-6-3"/>)"),
                   res("tools/UniConverter.zip")),
            linked(tool("TreeSide", "磁盘空间分析", "装机必备",
                        R"(<path d="M21 12A9 9 0 1 1 12 3v9z"/><path d="M15 3.5A9 9 0 0 1 20.5 9H15z"/>)"),
                   res("tools/TreeSize.7z")),
            linked(tool("Twinkle Tray", "显示器亮度调节", "装机必备",
                        R"(<circle cx="12" cy="12" r="4"/><path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4"/>)"),
                   res("tools/TwinkleTray.exe")),
            linked(tool("Office Tool", "Office 激活与管理", "装机必备",
                        R"(<path d="M6 2h9l5 5v15H6z"/><path d="M9 12h7M9 16h7"/>)"),
                   res("tools/OfficeTool.zip")),
            linked(tool("Direct X", "DirectX 运行库修复", "装机必备",
                        R"(<rect x="6" y="6" width="12" height="12" rx="2"/><path d="M9 2v4M15 2v4M9 18v4M15 18v4M2 9h4M2 15h4M18 9h4M18 15h4"/>)"),
                   res("tools/DirectXRepair.zip")),
            linked(tool("Geek", "轻量级软件卸载", "装机必备",
                        R"(<path d="M4 7h16M9 7V4h6v3M6 7l1 14h10l1-14"/>)"),
                   res("tools/geek.exe")),
            steam,
            linked(tool("BAND ZIP", "免费好用的压缩软件", "装机必备",
                        R"(<rect x="3" y="4" width="18" height="5" rx="1"/><path d="M5 9v11h14V9M10 13h4"/>)"),
                   res("tools/BANDIZIP-SETUP.exe")),
            linked(tool("图吧工具箱", "硬件检测与系统优化", "装机必备",
                        R"(<path d="M14.7 6.3a4 4 0 0 0-5.4 5.4L3 18l3 3 6.3-6.3a4 4 0 0 0 5.4-5.4l-2.5 2.5-2.4-.6-.6-2.4z"/>)"),
                   res("tools/TuBaToolbox.exe")),
            linked(tool("KOOK", "游戏语音沟通平台", "语音聊天",
                        R"(<path d="M21 12a8 8 0 0 1-11.6 7.1L3 21l1.9-6.4A8 8 0 1 1 21 12z"/>)"),
                   u8("https://www.kookapp.cn/")),
            linked(tool("NN语音", "语音聊天社交应用", "语音聊天",
                        R"(<path d="M3 18v-6a9 9 0 0 1 18 0v6"/><rect x="3" y="14" width="4" height="7" rx="1"/><rect x="17" y="14" width="4" height="7" rx="1"/>)"),
                   u8("https://nn.163.com/")),
            linked(tool("UU远程", "网易远程控制工具", "语音聊天",
                        R"(<rect x="2" y="4" width="20" height="13" rx="2"/><path d="M8 21h8M12 17v4"/>)"),
                   u8("https://uuyc.163.com/")),
            linked(tool("青柠起始页", "简洁清爽的浏览器起始页", "装机必备",
                        R"(<circle cx="11" cy="11" r="7"/><path d="m20 20-4-4"/>)"),
                   u8("https://limestart.cn/")),
        };
    }();
    return list;
}

// These entries hold web pages, so none of them uses the storage host.
const std::array<DriverItem, 24>& webs() {
    static const std::array<DriverItem, 24> list = {
        web("奥创中心", "https://rog.asus.com.cn/armoury-crate/"),
        web("雷云", "https://www.razer.com/synapse-web"),
        web("铝厂 IQUNIX", "https://www.iqunix.com/"),
        web("小蜜蜂 MelGeek", "https://www.melgeek.com/"),
        web("ATK", "https://www.atk.store/"),
        web("醉鹿", "https://www.zuiludriver.com/"),
        web("迈从", "https://www.mchose.com.cn/"),
        web("狼蛛", "https://www.aulacn.com/"),
        web("达尔优", "https://www.dareu.com/"),
        web("VGN", "https://www.vgnlab.com/"),
        web("ipi", "https://www.ipi.cn/"),
        web("前行者", "https://www.evesky.cn/"),
        web("飞智", "https://www.flydigi.com/"),
        web("艾石头", "https://www.irock.com.cn/"),
        web("腹灵", "https://www.feelkb.com/"),
        web("美加狮", "https://www.magegee.com/"),
        web("IMK逐日", "https://www.imkzr.com/"),
        web("wooting", "https://wootility.io/"),
        web("星闪悦动", "https://www.xsyd.com.cn/"),
        web("NEXUS", "https://www.nexus-peripherals.com/"),
        web("佳达隆", "https://www.gateron.com/"),
        web("rakka", "https://www.rakka.cn/"),
        web("VIA", "https://usevia.app/"),
        web("鼠标第三方驱动", "https://www.mousedriver.cn/"),
    };
    return list;
}

// The last two installers lie under the other storage path, so they go through res2; moving a file
// between the two paths means changing the helper as well.
const std::array<DriverItem, 6>& clients() {
    static const std::array<DriverItem, 6> list = {
        client("ROG奥创中心", res("drivers/ArmouryCrateInstaller.exe")),
        client("罗技驱动精简版", res("drivers/LogitechLite.exe")),
        client("罗技G-HUB", res("drivers/lghub_installer.exe")),
        client("WOOT驱动客户端", res("drivers/wootility-setup.exe")),
        client("雷云4", res2("RazerSynapseInstaller.exe")),
        client("卓威U2驱动", res2("ZOWIE-U2-Setup.exe")),
    };
    return list;
}

}  // namespace

// The four accessors return views and copy nothing; the first call to each builds its list.
std::span<const ModItem> modItems() { return mods(); }
std::span<const ToolItem> toolItems() { return tools(); }
std::span<const DriverItem> webDrivers() { return webs(); }
std::span<const DriverItem> clientDrivers() { return clients(); }

// Compares whole names with case, so geek does not find Geek. The result points into the static
// list, so callers may keep it but must not free it.
const ToolItem* toolNamed(const QString& name) {
    for (const ToolItem& t : tools())
        if (t.name == name) return &t;
    return nullptr;
}

const DriverItem* driverNamed(const QString& name) {
    // No name occurs in both lists at present. 雷云 is found here, while 雷云4 passes all 24 web
    // entries and is found among the clients. A client given the same name as a web entry could no
    // longer be reached through this function.
    for (const DriverItem& d : webs())
        if (d.name == name) return &d;
    for (const DriverItem& d : clients())
        if (d.name == name) return &d;
    return nullptr;
}
