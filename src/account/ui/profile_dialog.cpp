/*
 * Builds the profile dialog (avatar, nickname, birthday) and the bottom sheet whose wheel picks a
 * birth month or day. A ProfileEditor holds the state: typing and clicks go into it, and its
 * changed signal runs sync(), which copies avatar, birthday, error and busy state back into the
 * widgets. The nickname travels one way only: it is filled in once at construction and from then
 * on the field feeds the editor. Picking a birthday and saving are coroutines that can outlive the
 * dialog, so both check a QPointer after they resume.
 */
#include "account/ui/profile_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include "account/ui/auth_icons.h"
#include "widgets/app_toast.h"
#include "theme/ui/tovra_context.h"
#include "widgets/app_icon.h"
#include "widgets/app_image.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"
#include "widgets/wheel_picker.h"

namespace {
QColor profileSoftInk(const TovraColors& c) { return c.ink2; }
}  // namespace

// The round avatar: the picked picture, else the current one, else a person.
class AvatarCircle : public Pressable {
public:
    // The decode width of 228 is three times the 76 pixel side, which leaves enough pixels for a
    // screen scale of up to 3.
    explicit AvatarCircle(QWidget* parent) : Pressable(parent) {
        setObjectName(QStringLiteral("profile-avatar"));
        setAccessibleName(QStringLiteral("点击更换头像"));
        setFixedSize(76, 76);
        PressableStyle s;
        s.radius = 38;
        setStyle(s);
        setActive(true);
        m_image = new AppImage(this);
        m_image->setDecodeWidth(228);
        m_image->setFit(AppImage::Fit::cover);
        m_image->setGeometry(rect());
        // The remote picture is a child widget that paints itself, so the clip path in
        // paintContent() doesn't reach it and it needs its own round mask.
        m_image->setMask(QRegion(rect(), QRegion::Ellipse));
        // Without this the child would take the clicks meant for the avatar button beneath it.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_image->hide();
    }
    // Picks one of three states: picked bytes win, then a non-empty url, then the person icon.
    // Bytes that decode to a null image count as no preview, so the url is used again.
    void set(const QByteArray& preview, const std::optional<QString>& url) {
        m_preview = preview.isEmpty() ? QImage() : AppImage::decode(preview, 228);
        const bool remote = m_preview.isNull() && url && !url->isEmpty();
        m_image->setVisible(remote);
        // sync() calls this on each editor change, so the source is set only when the url differs
        // from the one already there.
        if (remote && m_image->source() != *url) m_image->setSource(*url);
        update();
    }
    bool showsPreview() const { return !m_preview.isNull(); }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        // Inset by one pixel so that the outline stroked along the same path stays inside the
        // widget.
        circle.addEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.fillPath(circle, c.surface2);
        if (!m_preview.isNull()) {
            p.save();
            p.setClipPath(circle);
            // Scales to cover the square and centres the overflow. A 228x304 preview becomes 76 by
            // about 101.3 and is drawn from y = -12.7, so top and bottom lose the same amount.
            const QSizeF s = QSizeF(m_preview.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_preview);
            // The clip has to go before the outline is drawn, or it would cut off the outer half
            // of the stroke.
            p.restore();
        } else if (!m_image->isVisible()) {
            AppIcon::paint(p, QRectF(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32), strokeSvg(AuthIcons::person),
                           c.ink2);
        }
        p.setPen(QPen(c.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(circle);
    }

private:
    AppImage* m_image;
    QImage m_preview;
};

// One birthday box: the number, its unit and a chevron.
class BirthdayBox : public Pressable {
public:
    // A box that opens the wheel sheet. The hover lift and shadow are turned off, which leaves a
    // slight shrink on press as its own motion.
    BirthdayBox(QString unit, QString name, QWidget* parent) : Pressable(parent), m_unit(std::move(unit)) {
        setObjectName(name);
        setFixedHeight(44);
        PressableStyle s;
        s.radius = AppRadii::field();
        s.hoverLift = 0;
        s.hoverShadow = false;
        s.pressedScale = 0.98;
        setStyle(s);
        setActive(true);
    }
    // Also renews the accessible name, because the number is painted by hand and assistive tools
    // have no label text to read.
    void setValue(int v) {
        m_value = v;
        setAccessibleName(QString::number(v) + QStringLiteral(" ") + m_unit);
        update();
    }

protected:
    void paintContent(QPainter& p) override {
        const TovraColors c = TovraContext::c(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset puts the one pixel border on whole pixels instead of smearing it
        // over two.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(hasFocusRing() ? c.accent : c.line2, hasFocusRing() ? 1.6 : 1));
        p.setBrush(c.surface2);
        p.drawRoundedRect(r, AppRadii::field(), AppRadii::field());
        // The text stops 36 from the right edge. The chevron covers 28 to 12 from that edge, so a
        // gap of 8 stays between them.
        TovraText::paint(p, r.adjusted(14, 0, -36, 0), QString::number(m_value) + QStringLiteral(" ") + m_unit,
                         TovraContext::body(c, {.size = 15, .weight = 500}), {.alignment = Qt::AlignLeft | Qt::AlignVCenter});
        AppIcon::paint(p, QRectF(r.right() - 28, r.center().y() - 8, 16, 16), strokeSvg(AuthIcons::chevronDown), c.ink2);
    }

private:
    QString m_unit;
    int m_value = 1;
};

// Item i stands for the value i + 1. The month list ignores monthValue and year; the day list has
// as many items as daysIn() gives for them.
QStringList birthdayWheelItems(bool month, int monthValue, int year) {
    QStringList items;
    const int n = month ? 12 : ProfileEditor::daysIn(monthValue, year);
    for (int i = 1; i <= n; ++i) items.append(QString::number(i) + (month ? QStringLiteral(" 月") : QStringLiteral(" 日")));
    return items;
}

ProfileDialog::ProfileDialog(ProfileEditor::Ops ops, QWidget* parent)
    : QWidget(parent), m_editor(new ProfileEditor(std::move(ops), this)) {
    setObjectName(QStringLiteral("profileDialog"));
    // Read once, so title and subtitle keep their wording for as long as the dialog lives.
    const bool completing = m_editor->completing();
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* title = new TovraLabel(completing ? QStringLiteral("完善资料") : QStringLiteral("更改信息"), TovraLabel::heading(22), this);
    title->setObjectName(QStringLiteral("profile-title"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addSpacing(6);
    auto* sub = new TovraLabel(completing ? QStringLiteral("设置昵称和生日，之后可随时修改") : QStringLiteral("点头像换图片，改完点保存"),
                               TovraLabel::body(12, profileSoftInk), this);
    sub->setAlignment(Qt::AlignCenter);
    col->addWidget(sub);
    col->addSpacing(18);
    m_avatar = new AvatarCircle(this);
    col->addWidget(m_avatar, 0, Qt::AlignHCenter);
    col->addSpacing(8);
    auto* caption = new TovraLabel(QStringLiteral("点击更换头像"), TovraLabel::body(11, profileSoftInk), this);
    caption->setAlignment(Qt::AlignCenter);
    col->addWidget(caption);
    col->addSpacing(16);
    TovraField::Options no;
    no.label = QStringLiteral("昵称");
    no.hint = QStringLiteral("输入昵称");
    no.maxLength = 16;
    m_name = new TovraField(no, this);
    m_name->setObjectName(QStringLiteral("profile-name"));
    m_name->lineEdit()->setAccessibleName(QStringLiteral("昵称"));
    // Filled before textChanged is connected, so the initial text isn't sent back to the editor as
    // if the user had typed it.
    m_name->setText(m_editor->name());
    connect(m_name, &TovraField::textChanged, m_editor, &ProfileEditor::setName);
    col->addWidget(m_name);
    col->addSpacing(14);
    col->addWidget(new TovraLabel(QStringLiteral("生日（公历）"), TovraLabel::body(12, profileSoftInk, 500), this));
    col->addSpacing(8);
    auto* boxes = new QHBoxLayout;
    boxes->setSpacing(10);
    m_monthBox = new BirthdayBox(QStringLiteral("月"), QStringLiteral("profile-month"), this);
    m_dayBox = new BirthdayBox(QStringLiteral("日"), QStringLiteral("profile-day"), this);
    boxes->addWidget(m_monthBox, 1);
    boxes->addWidget(m_dayBox, 1);
    col->addLayout(boxes);

    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("profile-error"));
    auto* eh = new QHBoxLayout(m_errorRow);
    // The gap above the error is a margin inside the row rather than layout spacing, so it
    // disappears together with the row when there is no error.
    eh->setContentsMargins(0, 10, 0, 0);
    eh->setSpacing(6);
    eh->addWidget(new AppIcon(AuthIcons::info, 14, std::nullopt, m_errorRow), 0, Qt::AlignTop);
    m_errorText = new TovraLabel(QString(), TovraLabel::body(12, [](const TovraColors& c) { return c.danger; }), m_errorRow);
    m_errorText->setObjectName(QStringLiteral("profile-error-text"));
    m_errorText->setWordWrap(true);
    eh->addWidget(m_errorText, 1);
    col->addWidget(m_errorRow);
    col->addSpacing(18);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    auto* cancel = new TovraButton(QStringLiteral("取消"), TovraButtonStyle::outline, this);
    cancel->setObjectName(QStringLiteral("profile-cancel"));
    cancel->setAccessibleName(QStringLiteral("取消"));
    cancel->setHeight(48);
    cancel->setExpand(true);
    m_save = new AccentButton(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("profile-save"));
    m_save->setAccessibleName(QStringLiteral("保存"));
    m_save->setHeight(48);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(m_save, 2);
    col->addLayout(buttons);

    QPointer<ProfileDialog> self(this);
    connect(cancel, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
    connect(m_save, &Pressable::activated, this, [this] { save(); });
    connect(m_avatar, &Pressable::activated, m_editor, [this] { m_editor->pickAvatar(); });
    connect(m_monthBox, &Pressable::activated, this, [this] { pickBirthday(true); });
    connect(m_dayBox, &Pressable::activated, this, [this] { pickBirthday(false); });
    connect(m_editor, &ProfileEditor::changed, this, &ProfileDialog::sync);
    connect(m_editor, &ProfileEditor::toast, this, [this](const QString& t) { AppToast::show(this, t); });
    // Each call links one pair, and together they form a chain in visual order: avatar, nickname,
    // month, day, cancel, save. A new control has to be linked in between its neighbours.
    setTabOrder(m_avatar, m_name->lineEdit());
    setTabOrder(m_name->lineEdit(), m_monthBox);
    setTabOrder(m_monthBox, m_dayBox);
    setTabOrder(m_dayBox, cancel);
    setTabOrder(cancel, m_save);
    // The changed signal reports later edits only, so the first state is copied in by hand.
    sync();
}

// The editor is a child object and is deleted after this body has run, so the pointer is still
// valid here. Detaching comes first, while the dialog is still whole.
ProfileDialog::~ProfileDialog() { m_editor->detach(); }

// Leaves the nickname field alone: writing the text back while the user types would disturb the
// cursor and feed textChanged into the editor again.
void ProfileDialog::sync() {
    m_avatar->set(m_editor->previewBytes(), m_editor->avatarUrl());
    m_monthBox->setValue(m_editor->month());
    m_dayBox->setValue(m_editor->day());
    const auto error = m_editor->error();
    m_errorRow->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    m_save->setBusy(m_editor->saving());
}

// Opens the wheel on the current month or day and hands the choice to the editor. The current
// month is passed in both cases, but only the day wheel needs it, to know how many days to list.
QCoro::Task<> ProfileDialog::pickBirthday(bool month) {
    // Takes the focus out of the nickname field, or whichever control has it, before the sheet
    // opens.
    if (QWidget* f = focusWidget()) f->clearFocus();
    QPointer<ProfileDialog> self(this);
    QCoro::Task<std::optional<int>> sheet =
        showBirthdayWheel(this, month, month ? m_editor->month() : m_editor->day(), m_editor->month());
    const std::optional<int> v = co_await std::move(sheet);
    // The dialog may have been destroyed while the sheet was open, and an empty result means that
    // nothing was chosen. In both cases the editor must not be touched.
    if (!self || !v) co_return;
    if (month) m_editor->chooseMonth(*v);
    else m_editor->chooseDay(*v);
}

// Closes the dialog only when the editor reports success. After a false result it stays open with
// the input intact, and sync() shows the error the editor holds.
QCoro::Task<> ProfileDialog::save() {
    QPointer<ProfileDialog> self(this);
    QCoro::Task<bool> run = m_editor->save();
    const bool done = co_await std::move(run);
    if (self && done) tovraCloseRoute(self);
}

// Completes when the dialog is closed, by saving or otherwise. The route's result is dropped, so
// callers can't tell the two apart from here.
QCoro::Task<> showProfileModal(QWidget* context) {
    TovraContentBuilder build = [](Route&) -> QWidget* {
        PaperDialogArgs a;
        a.maxWidth = 376;
        return new PaperDialog(new ProfileDialog, a);
    };
    QCoro::Task<QVariant> dialog = showTovraDialog(context, build);
    co_await std::move(dialog);
}

// ---------------------------------------------------------------- wheel sheet

namespace {

class BirthdaySheet : public QWidget {
public:
    BirthdaySheet(bool month, int current, int monthValue) {
        setObjectName(QStringLiteral("birthdaySheet"));
        setFixedHeight(280);
        const QStringList items = birthdayWheelItems(month, monthValue, ProfileEditor::wheelYear());
        // Turns the 1-based value into a wheel index and forces it into the list. With 30 items, a
        // current day of 31 becomes 30 and then index 29; a value of 0 becomes index 0.
        const int start = std::clamp(current, 1, int(items.size())) - 1;
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(12, 8, 12, 12);
        auto* head = new QHBoxLayout;
        auto* cancel = new TovraTextButton(QStringLiteral("取消"), this);
        cancel->setObjectName(QStringLiteral("wheel-cancel"));
        cancel->setColor(TovraContext::c(this).ink2);
        auto* title = new TovraLabel(month ? QStringLiteral("出生月份") : QStringLiteral("出生日期"), TovraLabel::heading(16), this);
        title->setAlignment(Qt::AlignCenter);
        auto* ok = new TovraTextButton(QStringLiteral("确定"), this);
        ok->setObjectName(QStringLiteral("wheel-ok"));
        head->addWidget(cancel);
        head->addWidget(title, 1);
        head->addWidget(ok);
        col->addLayout(head);
        m_wheel = new TovraWheelPicker(items, start, 40, this);
        m_wheel->setObjectName(QStringLiteral("birthdayWheel"));
        m_wheel->setMarkedIndex(start);
        col->addWidget(m_wheel, 1);
        // Closes without a value, which showBirthdayWheel() turns into an empty optional.
        connect(cancel, &Pressable::activated, this, [this] { tovraCloseRoute(this); });
        // Adds back the 1 taken off for the start index, so index 4 returns month or day 5.
        connect(ok, &Pressable::activated, this, [this] { tovraCloseRoute(this, m_wheel->selectedIndex() + 1); });
        // Focus given to the sheet lands on the wheel. Keys the wheel ignores travel up to
        // keyPressEvent() below.
        setFocusProxy(m_wheel);
    }
    TovraWheelPicker* wheel() const { return m_wheel; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const TovraColors c = TovraContext::c(this);
        QPainterPath path;
        const QRectF r = QRectF(rect());
        // The shape reaches 24 below the widget, more than the corner radius of 22, so the lower
        // corners fall outside and only the top ones look round.
        path.addRoundedRect(r.adjusted(0, 0, 0, 24), 22, 22);
        p.fillPath(path, c.bg);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Return is the main key and Enter the one on the keypad; both confirm just like the ok
        // button.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            tovraCloseRoute(this, m_wheel->selectedIndex() + 1);
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    TovraWheelPicker* m_wheel;
};

}  // namespace

// Gives the chosen 1-based month or day, or an empty optional when the sheet closes without a
// value.
QCoro::Task<std::optional<int>> showBirthdayWheel(QWidget* context, bool month, int current, int monthValue) {
    TovraSheetArgs args;
    // Fully transparent, so that BirthdaySheet paints the visible background itself and its
    // rounded top corners aren't filled in from behind.
    args.backgroundColor = QColor(0, 0, 0, 0);
    TovraContentBuilder build = [month, current, monthValue](Route&) -> QWidget* {
        return new BirthdaySheet(month, current, monthValue);
    };
    QCoro::Task<QVariant> sheet = showTovraSheet(context, args, build);
    const QVariant v = co_await std::move(sheet);
    // This check has to come before toInt(), which would turn an invalid result into 0, and 0 is
    // neither a month nor a day.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toInt();
}
