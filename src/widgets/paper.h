#pragma once
// PaperDialog: the standard dialog card. It covers the whole window: the
// glass card sits centred in a scroll view (a tall dialog scrolls), an
// optional close button over its top-right corner, and a tap outside the
// card closes the dialog unless the route is not dismissible. Enter runs the
// default action; Esc is the navigator's.

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class TovraGlass;
class TovraGlassIconButton;
class Pressable;

struct PaperDialogArgs {
    QMargins padding = QMargins(24, 40, 24, 24);  // the top leaves room for the close button
    int maxWidth = 376;
    bool showClose = true;
};

class PaperDialog : public QWidget {
    Q_OBJECT
public:
    explicit PaperDialog(QWidget* content, const PaperDialogArgs& args = {}, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    TovraGlass* card() const { return m_card; }
    TovraGlassIconButton* closeButton() const { return m_close; }
    // The card's rectangle in this widget's coordinates.
    QRect cardRect() const;

    // What Enter does when no focused control takes it.
    void setDefaultAction(std::function<void()> action) { m_default = std::move(action); }
    // Enter activates this control.
    void setDefaultButton(Pressable* button);

    // A press and release further apart than this are a drag, not a tap.
    static constexpr double kTapSlop = 14;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void relayout();
    void closeByButton();

    PaperDialogArgs m_args;
    QWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_inner = nullptr;
    TovraGlass* m_card = nullptr;
    TovraGlassIconButton* m_close = nullptr;
    std::optional<QPointF> m_down;
    std::function<void()> m_default;
};

// The one yes-or-no question: a title, a text and two buttons side by side.
// True only for the confirming button; the other, Esc and a tap outside are no.
struct TovraConfirmArgs {
    QString title;
    QString text;
    QString confirm;
    QString cancel = QStringLiteral("取消");
    bool danger = false;
    QString objectName = QStringLiteral("tovra-confirm");
};
QCoro::Task<bool> showTovraConfirm(const QWidget* context, TovraConfirmArgs args);
