// The house rules of src/, read from the sources themselves:
// - logic (every file outside ui/ folders, widgets/, shell/ and app/)
//   includes no QtWidgets header and no header of widget code;
// - only app/ includes the route table, and only app/ includes the shell;
// - the design system (widgets/) includes no feature.
// The build enforces the first rule too (cmake/logic_guard/); this test names
// every offending line at once, with the rule it breaks.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// One include directive as it stands in the text, before a rule is applied. The target is compared
// as a string, with file and line kept so that a breach can be reported where it was written.
struct Include {
    QString file;  // relative to src/
    int line = 0;
    QString target;  // as written
    bool angled = false;
};

QList<Include> includesUnder(const QString& root) {
    // Capture 1 is the opening delimiter and capture 2 the name: a line with #include <QLabel>
    // gives "<" and QLabel. The anchor at the line start keeps an include behind // out of the
    // result.
    static const QRegularExpression re(uR"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"_s);
    QList<Include> out;
    QDirIterator it(root, {u"*.h"_s, u"*.cpp"_s}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
        const QString rel = QDir(root).relativeFilePath(path);
        int n = 0;
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QString text = in.readLine();
            // Counted before the match, so the first line of a file is 1, as editors and the
            // expected reports have it.
            ++n;
            const auto m = re.match(text);
            if (m.hasMatch()) out.append({rel, n, m.captured(2), m.captured(1) == u"<"_s});
        }
    }
    return out;
}

// The file names in the QtWidgets folder of the installed Qt, which is how a bare <QLabel> is
// recognised. A missing folder gives an empty set and no error, so the caller has to check the
// result.
QSet<QString> qtWidgetsHeaders() {
    QSet<QString> names;
    const QDir dir(QLibraryInfo::path(QLibraryInfo::HeadersPath) + u"/QtWidgets"_s);
    for (const QString& n : dir.entryList(QDir::Files)) names.insert(n);
    return names;
}

// Takes a path relative to src/, for the including file as well as for a quoted target. The
// pattern comes from the build as a macro and is the only definition of widget code used here.
bool isUi(const QString& rel) {
    static const QRegularExpression re(QStringLiteral(TOVRA_UI_PATH_REGEX));
    return re.match(rel).hasMatch();
}

// The part before the first slash: ledger/ui/ledger_page.h gives ledger. A file directly in the
// root gives its own name.
QString topFolder(const QString& rel) { return rel.section(u'/', 0, 0); }

// Every include that breaks a rule, one line each: "file:line: <target>: why".
QStringList violations(const QString& root, const QSet<QString>& widgetHeaders) {
    QStringList out;
    for (const Include& inc : includesUnder(root)) {
        const QString where = u"%1:%2: %3: "_s.arg(inc.file).arg(inc.line).arg(inc.target);
        // A QtWidgets/ prefix counts with either delimiter; a bare name counts only in angle
        // brackets, since quotes are for files of src/.
        const bool toWidgets = inc.target.startsWith(u"QtWidgets/"_s) || inc.target == u"QtWidgets"_s ||
                               (inc.angled && widgetHeaders.contains(inc.target));
        // A quoted include names a file of src/ from its root.
        const bool ours = !inc.angled && QFile::exists(root + u'/' + inc.target);
        if (!isUi(inc.file)) {
            if (toWidgets) out << where + u"logic includes no QtWidgets header; views live in a ui/ folder"_s;
            else if (ours && isUi(inc.target))
                out << where + u"logic includes no widget code; move the view's part into a ui/ folder"_s;
        }
        // The remaining rules are about files of src/, so system headers and quoted names not
        // found under the root stop here. These rules are tested independently: a widgets/ file
        // that includes shell/root_shell.h gets two lines, one for the shell and one for the
        // design system.
        if (!ours) continue;
        const QString from = topFolder(inc.file);
        if (inc.target == u"app/routes.h"_s && from != u"app"_s)
            out << where + u"only app/ includes the route table; open pages through the navigator"_s;
        if (topFolder(inc.target) == u"shell"_s && from != u"shell"_s && from != u"app"_s)
            out << where + u"only the app includes the shell; the shell hosts features, not the reverse"_s;
        if (from == u"widgets"_s) {
            // A list of what is allowed, so a new top folder is closed to widgets/ until it is
            // added here.
            static const QSet<QString> below = {u"widgets"_s, u"theme"_s, u"toolkit"_s, u"state"_s, u"services"_s,
                                                u"utils"_s,   u"data"_s};
            if (!below.contains(topFolder(inc.target)))
                out << where + u"the design system includes no feature; a feature-only control lives in its ui/"_s;
        }
    }
    out.sort();
    return out;
}

// Returns void because ASSERT_TRUE needs that; a failure leaves this helper but not the calling
// test. The file is closed on return, so its text is on disk before the tree is read.
void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

}  // namespace

TEST(Layering, SourceTreeKeepsTheHouseRules) {
    const QSet<QString> widgets = qtWidgetsHeaders();
    // With an empty set, bare includes such as <QLabel> would pass unnoticed and the test would
    // succeed without checking them.
    ASSERT_TRUE(widgets.contains(u"QWidget"_s)) << "the QtWidgets headers are where Qt says they are";
    const QStringList found = violations(QStringLiteral(TOVRA_SOURCE_DIR), widgets);
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// The checker itself: a small tree with one breach of each rule.
TEST(Layering, CheckerNamesEachBreach) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString r = dir.path();
    write(r + u"/ledger/ledger_store.cpp"_s, "#include \"ledger/ledger_store.h\"\n#include <QLabel>\n");
    write(r + u"/ledger/ledger_store.h"_s, "#pragma once\n#include <QtWidgets/QWidget>\n");
    write(r + u"/ledger/ledger_rules.h"_s, "#pragma once\n#include \"ledger/ui/ledger_page.h\"\n");
    // Only the third line is a breach: a ui/ file may include QWidget, but not the route table.
    write(r + u"/ledger/ui/ledger_page.h"_s, "#pragma once\n#include <QWidget>\n#include \"app/routes.h\"\n");
    write(r + u"/ledger/ui/ledger_card.cpp"_s, "#include \"shell/root_shell.h\"\n");
    // Allowed, as is the shell's include of a feature page below: neither may appear in the
    // result.
    write(r + u"/app/routes.h"_s, "#pragma once\n#include \"shell/root_shell.h\"\n");
    write(r + u"/shell/root_shell.h"_s, "#pragma once\n#include \"ledger/ui/ledger_page.h\"\n");
    write(r + u"/widgets/chip.h"_s, "#pragma once\n#include \"ledger/ledger_store.h\"\n#include \"theme/tokens.h\"\n");
    write(r + u"/theme/tokens.h"_s, "#pragma once\n#include <QColor>\n");

    // The header names are given by hand, so this test needs no installed Qt headers.
    // QtWidgets/QWidget is caught by its prefix, not by this set.
    const QStringList found = violations(r, {u"QWidget"_s, u"QLabel"_s});
    // Has to stay in sorted order, because the lists are compared element by element;
    // ledger_store.cpp therefore precedes ledger_store.h.
    const QStringList expected = {
        u"ledger/ledger_rules.h:2: ledger/ui/ledger_page.h: logic includes no widget code; move the view's part into a ui/ folder"_s,
        u"ledger/ledger_store.cpp:2: QLabel: logic includes no QtWidgets header; views live in a ui/ folder"_s,
        u"ledger/ledger_store.h:2: QtWidgets/QWidget: logic includes no QtWidgets header; views live in a ui/ folder"_s,
        u"ledger/ui/ledger_card.cpp:1: shell/root_shell.h: only the app includes the shell; the shell hosts features, not the reverse"_s,
        u"ledger/ui/ledger_page.h:3: app/routes.h: only app/ includes the route table; open pages through the navigator"_s,
        u"widgets/chip.h:2: ledger/ledger_store.h: the design system includes no feature; a feature-only control lives in its ui/"_s,
    };
    EXPECT_EQ(found, expected);
}
