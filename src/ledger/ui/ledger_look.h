#pragma once
// The ledger's own look on top of the design system: its four text styles,
// its stroke icons for categories and the scope around every ledger view.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include "theme/text_style.h"

struct LedgerUiArgs {
    std::optional<QColor> color = std::nullopt;
    std::optional<double> height = std::nullopt;
    std::optional<double> letterSpacing = std::nullopt;
    int weight = 400;
};

struct LedgerHandArgs {
    std::optional<double> height = std::nullopt;
    int weight = 500;
};

struct LedgerTypeX {
    // One weight step up: 400 → 500, 500 and 600 → 700, others unchanged.
    static int heavierWeight(int weight);
    // The interface style two sizes up and one weight heavier.
    static TovraTextStyle lui(const QWidget* w, double size, const LedgerUiArgs& a = {});
    static TovraTextStyle lheading(const QWidget* w, double size, std::optional<QColor> color = std::nullopt);
    static TovraTextStyle lhand(const QWidget* w, std::optional<QColor> color, double size, const LedgerHandArgs& a = {});
    static TovraTextStyle ldisplay(const QColor& color, double size);
};

// SVG elements of the category glyph for an icon key; any unknown key (an
// empty one too) gives the flag.
QString ledgerCategoryIcon(const QString& key);
// The keys the category editor offers, in its order.
const QStringList& ledgerEditorIconKeys();

// Icons of the ledger's frame.
namespace LedgerIcons {
QString backArrow();
QString wallet();
QString plus();
QString clock();
QString calendar();
QString list();
QString chevron();
QString eye();
QString trash();
QString check();
}  // namespace LedgerIcons

// The ledger's theme scope: holds one child and passes the current palette
// (with its colour skin) down to it; every ledger page, sheet and dialog sits
// in one.
class LedgerScope : public QWidget {
    Q_OBJECT
public:
    explicit LedgerScope(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }

private:
    QWidget* m_child;
};
