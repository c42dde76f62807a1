// The sheets and dialogs of the mixer's home: save a mix, the sleep timer,
// a track's exact volume, a sound's details, the unsaved-change guard, the
// favourite's rename and the confirmations; and the command sequences that
// load a scene, a favourite or an imported file.

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QVBoxLayout>
#include <cmath>

#include "theme/ui/tovra_context.h"
#include "velmor/quelt_controller.h"
#include "velmor/ui/quelt_controls.h"
#include "velmor/ui/quelt_tabs.h"
#include "velmor/ui/velmor_page.h"
#include "widgets/app_icon.h"
#include "widgets/glass_surface.h"
#include "widgets/hint_chip.h"
#include "widgets/modal.h"
#include "widgets/paper.h"
#include "widgets/text_button.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/tovra_label.h"
#include "widgets/tovra_slider.h"

using namespace Qt::StringLiterals;

namespace QueltSheetsImpl {
QColor soft(const TovraColors& c) { return c.inkSoft; }
// Given as a plain function so that it fits the pills' colour and tint options as well as label
// styles.
QColor accent(const TovraColors& c) { return QueltLook::accent(c); }

// Shared by the save, timer, volume and detail sheets so that they open with the same width and
// scrolling. The dialogs further down do not use it.
TovraSheetArgs sheetArgs() {
    TovraSheetArgs a;
    a.isScrollControlled = true;
    a.useSafeArea = true;
    a.maxWidth = 520;
    return a;
}

// queltSheet takes a list of widgets, so the space between two entries has to be a widget as well.
QWidget* gap(int h) {
    auto* w = new QWidget;
    w->setFixedHeight(h);
    return w;
}

// A switch row: title, subtitle, the switch at the end.
QWidget* switchRow(const QString& title, const QString& subtitle, TovraSwitch* sw) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 6, 0, 6);
    auto* col = new QVBoxLayout;
    col->setSpacing(2);
    col->addWidget(queltText(title, 16));
    col->addWidget(queltText(subtitle, 14, soft));
    // The text column takes all the spare width, which pushes the switch to the end of the row.
    row->addLayout(col, 1);
    row->addWidget(sw, 0, Qt::AlignVCenter);
    return w;
}

// The icon may be empty, as it is for the timer's and the volume sheet's buttons.
QueltPill* wideButton(const QString& label, const QString& icon) {
    return new QueltPill(label, icon, {.padding = QMargins(16, 14, 16, 14), .iconSize = 20, .weight = 700,
                                       .color = accent, .tint = accent, .expand = true});
}

// ---------------------------------------------------------------- save

class SaveSheet : public QWidget {
public:
    // Reads the mix from the controller once. The sheet does not follow later notifications, so
    // the tags and switches show the state at the moment of opening.
    SaveSheet() {
        setObjectName(u"quelt-save-sheet"_s);
        const QueltController& q = QueltController::instance();
        // Must agree with the initial state of the update switch below, which starts on. Without a
        // loaded favourite there is no such switch and m_update stays false, so submit asks for a
        // new entry.
        m_update = q.favoriteId().has_value();
        m_name = new TovraField({.label = u"混音名称"_s, .maxLength = 24});
        m_name->setObjectName(u"quelt-save-name"_s);
        m_name->setText(q.title());
        m_error = queltText({}, 13, [](const TovraColors& c) { return c.danger; });
        m_error->setObjectName(u"quelt-save-error"_s);
        m_error->hide();
        auto* tags = new TovraWrap(8);
        for (const QVariant& t : q.tracks()) {
            const QVariantMap m = t.toMap();
            const SoundSpec s = q.sound(m.value(u"id"_s).toString());
            const QString cat = s.category;
            // The category is copied into the colour callback, because the loop's variables are
            // gone when the tag is drawn.
            tags->addWidget(queltTag(s.name + u' ' + QString::number(m.value(u"volume"_s).toInt()) + u'%', QueltRules::categoryIcon(cat),
                                     [cat](const TovraColors& c) { return QueltRules::categoryColor(cat, c.dark); }));
        }
        // The list order is the order from top to bottom; the optional switch rows and the button
        // are appended to it below.
        QList<QWidget*> kids{queltText(u"把喜欢的声音比例留下来，下次一键播放。"_s, 14, soft), gap(24), m_name, m_error, gap(12), tags, gap(16)};
        // The row exists just when a timer is running. Otherwise m_keep keeps its false and the
        // favourite is saved without a suggested timer.
        if (q.hasTimer()) {
            m_keepSwitch = new TovraSwitch(false);
            m_keepSwitch->setObjectName(u"quelt-save-keep-timer"_s);
            m_keepSwitch->setAccessibleName(u"保存建议计时"_s);
            connect(m_keepSwitch, &TovraSwitch::toggled, this, [this](bool on) { m_keep = on; });
            kids << switchRow(u"保存建议计时"_s, u"保存时长与淡出，不保存剩余时间"_s, m_keepSwitch);
        }
        if (q.favoriteId()) {
            m_updateSwitch = new TovraSwitch(true);
            m_updateSwitch->setObjectName(u"quelt-save-update"_s);
            m_updateSwitch->setAccessibleName(u"更新原组合"_s);
            connect(m_updateSwitch, &TovraSwitch::toggled, this, [this](bool on) {
                m_update = on;
                // m_button is created further down, after this connection. That works because the
                // switch got its initial state before the connection was made, so the handler
                // waits for a real toggle.
                m_button->setLabel(on ? u"更新组合"_s : u"保存组合"_s);
            });
            kids << switchRow(u"更新原组合"_s, u"关闭后另存为新组合"_s, m_updateSwitch);
        }
        kids << gap(18);
        m_button = wideButton(m_update ? u"更新组合"_s : u"保存组合"_s, QueltIcons::bookmarkAdd());
        m_button->setObjectName(u"quelt-save-confirm"_s);
        connect(m_button, &Pressable::activated, this, [this] { submit(); });
        // Return in the name field takes the same path as the button, including the check for a
        // blank name.
        connect(m_name->lineEdit(), &QLineEdit::returnPressed, this, [this] { submit(); });
        // Any edit withdraws the last error, which would otherwise stay beside a name already
        // corrected.
        connect(m_name, &TovraField::textChanged, this, [this] { m_error->hide(); });
        kids << m_button;
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(queltSheet(u"保存一份安静"_s, kids));
        // Queued so that the focus is set after the constructor has returned and the sheet can be
        // put in place. The QPointer covers a sheet that is gone before the queued call runs.
        QMetaObject::invokeMethod(m_name->lineEdit(), [e = QPointer<QLineEdit>(m_name->lineEdit())] { if (e) e->setFocus(); }, Qt::QueuedConnection);
    }
    // Closes the sheet with true on success, which saveMix reads as saved. On failure the sheet
    // stays open with its input intact, so the user can correct it and try again.
    void submit() {
        const QString name = m_name->text();
        if (name.trimmed().isEmpty()) {
            showError(u"给这份混音起个名字。"_s);
            return;
        }
        QueltController& q = QueltController::instance();
        if (q.saveFavorite(name, m_update, m_keep)) {
            tovraCloseRoute(this, true);
            return;
        }
        // Prefers the controller's own message and falls back to a general one when it has none.
        showError(q.message().value_or(u"操作没有完成，请再试一次。"_s));
    }
    void showError(const QString& text) {
        m_error->setText(text);
        m_error->show();
    }

private:
    TovraField* m_name = nullptr;
    TovraLabel* m_error = nullptr;
    // Null unless a timer was running when the sheet opened.
    TovraSwitch* m_keepSwitch = nullptr;
    // Null unless a favourite was loaded when the sheet opened.
    TovraSwitch* m_updateSwitch = nullptr;
    QueltPill* m_button = nullptr;
    bool m_keep = false;
    bool m_update = false;
};

// ---------------------------------------------------------------- timer

class TimerSheet : public QWidget {
public:
    // Collects a length and a fade and starts nothing itself: the choice is returned as the
    // route's result, and QueltHome::timerSheet sends the command. The fields hold the length,
    // m_fade holds the chosen fade, and sync derives everything else from these two.
    TimerSheet() {
        setObjectName(u"quelt-timer-sheet"_s);
        const QueltController& q = QueltController::instance();
        const int total = QueltRules::initialTimerMinutes(q.hasTimer(), q.remaining());
        // A running timer is opened with its own fade, a new one with the default from the
        // settings tab.
        m_fade = q.hasTimer() ? q.timerFade() : q.defaultFade();
        m_hours = new TovraField({.label = u"小时"_s, .maxLength = 2});
        m_minutes = new TovraField({.label = u"分钟"_s, .maxLength = 2});
        m_hours->setObjectName(u"quelt-timer-hours"_s);
        m_minutes->setObjectName(u"quelt-timer-minutes"_s);
        for (TovraField* f : {m_hours, m_minutes}) {
            // The validator limits each field separately to 0 to 99, so 90 can be typed as
            // minutes. Whether a combination is acceptable is decided by timerError in start.
            f->lineEdit()->setValidator(new QIntValidator(0, 99, f));
            f->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
            connect(f, &TovraField::textChanged, this, [this] {
                // Cleared before sync, because sync shows whatever m_errorText holds.
                m_errorText.clear();
                sync();
            });
        }
        // Splits the total over the two fields: 90 minutes become 1 and 30. These calls also fire
        // textChanged, which sync ignores until m_built is set.
        m_hours->setText(QString::number(total / 60));
        m_minutes->setText(QString::number(total % 60));
        // Placeholders that mark the place in the layout; the first sync swaps them for filled
        // wraps.
        m_presets = new TovraWrap(10);
        m_fades = new TovraWrap(8);
        m_summary = queltText({}, 14, soft, 400, 1.5);
        m_summary->setObjectName(u"quelt-timer-summary"_s);
        m_note = queltText({}, 14, [](const TovraColors& c) { return c.stamp; }, 400, 1.5);
        m_note->setObjectName(u"quelt-timer-note"_s);
        m_error = queltText({}, 14, [](const TovraColors& c) { return c.danger; });
        m_error->setObjectName(u"quelt-timer-error"_s);
        auto* fields = new QWidget;
        auto* fr = new QHBoxLayout(fields);
        fr->setContentsMargins(0, 0, 0, 0);
        fr->setSpacing(12);
        fr->addWidget(m_hours, 1);
        fr->addWidget(m_minutes, 1);
        m_button = wideButton(QueltRules::timerButtonLabel(q.hasTimer(), q.playing()), {});
        m_button->setObjectName(u"quelt-timer-start"_s);
        connect(m_button, &Pressable::activated, this, [this] { start(); });
        QList<QWidget*> kids{queltText(u"让声音在合适的时候停下来。渐弱包含在总时长内，暂停后倒计时仍继续。"_s, 14, soft, 400, 1.5),
                             gap(24), m_presets, gap(20), fields, gap(22), queltText(u"结束前渐弱"_s, 16, {}, 700), gap(12),
                             m_fades, gap(18), m_summary, m_note, m_error, gap(22), m_button};
        if (q.hasTimer()) {
            auto* cancel = new TovraTextButton(u"取消当前定时"_s);
            cancel->setObjectName(u"quelt-timer-cancel"_s);
            // The text cancel is the agreed result for stopping the timer. It differs in type from
            // the map that start returns, and timerSheet tells the two apart by that.
            connect(cancel, &Pressable::activated, this, [this] { tovraCloseRoute(this, u"cancel"_s); });
            auto* holder = new QWidget;
            auto* hl = new QHBoxLayout(holder);
            hl->setContentsMargins(0, 8, 0, 0);
            hl->addStretch(1);
            hl->addWidget(cancel);
            hl->addStretch(1);
            kids << holder;
        }
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(queltSheet(u"定时关闭"_s, kids));
        // Set after queltSheet has put the wraps into a layout, since rebuildChoices replaces them
        // through that layout.
        m_built = true;
        sync();
    }
    int hours() const { return QueltRules::fieldNumber(m_hours->text()); }
    int minutes() const { return QueltRules::fieldNumber(m_minutes->text()); }
    // Total in minutes: 1 hour and 30 minutes give 90, and so do 0 hours and 90 minutes.
    int total() const { return hours() * 60 + minutes(); }

    // Redraws everything that depends on the fields, the chosen fade or the error text. It is
    // called after every change to one of them.
    void sync() {
        if (!m_built) return;
        const int t = total();
        // The fade actually used may be shorter than the chosen one. m_fade itself is left alone,
        // so a longer time brings the user's choice back.
        const int eff = QueltRules::effectiveFade(t, m_fade);
        // Presets and fades are rebuilt so their selection follows the fields.
        rebuildChoices();
        // The end time is worked out from now, in seconds, and left empty while the total is below
        // one minute.
        const QString end = t >= 1 ? endClockText(double(t) * 60) : QString();
        m_summary->setText(QueltRules::timerSummary(t, eff, end));
        m_summary->setStyleFn(TovraLabel::body(14, m_errorText.isEmpty() ? soft : [](const TovraColors& c) { return c.danger; }, 400, 0, 1.5));
        // The note appears just when the chosen fade had to be shortened, that is, when the
        // effective one is smaller.
        m_note->setVisible(eff < m_fade);
        m_note->setText(u"时长较短，渐弱已调整为 "_s + QString::number(eff) + u" 秒。"_s);
        m_error->setVisible(!m_errorText.isEmpty());
        m_error->setText(m_errorText);
    }
    void rebuildChoices() {
        const int t = total();
        // Total and fade together decide which pills are selected: 30 minutes with a 60-second
        // fade give 30/60. When neither has changed, as after a failed start, the pills are kept.
        const QString key = QString::number(t) + u'/' + QString::number(m_fade);
        if (key == m_choiceKey) return;
        m_choiceKey = key;
        // A wrap holds its items for good: each rebuild takes a new one.
        auto renew = [](TovraWrap*& wrap, int spacing) {
            auto* fresh = new TovraWrap(spacing);
            if (QLayout* l = wrap->parentWidget() ? wrap->parentWidget()->layout() : nullptr) {
                // replaceWidget puts the new wrap in the same place and returns the old layout
                // item, which then belongs to the caller and has to be deleted. The old widget is
                // not deleted by it and is dealt with separately.
                delete l->replaceWidget(wrap, fresh);
                wrap->hide();
                // Hidden at once but deleted later, so that the old pills are gone from view
                // without being destroyed in the middle of an event.
                wrap->deleteLater();
            }
            // The wrap is passed by reference to its pointer, so this updates the member and the
            // pills below go into the new wrap.
            wrap = fresh;
        };
        renew(m_presets, 10);
        renew(m_fades, 8);
        for (int preset : {10, 30, 60}) {
            // Compares the total, so the 60-minute preset is also selected when 0 hours and 60
            // minutes were typed.
            auto* b = queltSelectButton(QString::number(preset) + u" 分钟"_s, t == preset, [this, preset] {
                m_errorText.clear();
                // Both fields change as one step. Without the blockers the first setText would run
                // sync on a mixed pair: going from 0:30 to the 60 preset would pass through 1:30,
                // which is 90 minutes.
                const QSignalBlocker b1(m_hours), b2(m_minutes);
                m_hours->setText(QString::number(preset / 60));
                m_minutes->setText(QString::number(preset % 60));
                // Queued because sync replaces the wrap that holds this very pill; the press
                // handler should finish first. It also makes up for the textChanged signals
                // blocked above.
                QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
            });
            b->setObjectName(u"quelt-timer-preset:"_s + QString::number(preset));
            m_presets->addWidget(b);
        }
        for (int fade : {0, 15, 30, 60, 120}) {
            auto* b = queltSelectButton(fade == 0 ? u"关闭"_s : QString::number(fade) + u" 秒"_s, fade == m_fade, [this, fade] {
                // Stores the choice even if it is too long for the current total; sync shows the
                // shortened value in the note.
                m_fade = fade;
                m_errorText.clear();
                QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
            });
            b->setObjectName(u"quelt-timer-fade:"_s + QString::number(fade));
            m_fades->addWidget(b);
        }
    }
    // Validates the fields and closes the sheet with the request. On an error it stays open and
    // shows the text through sync.
    void start() {
        const int h = hours(), m = minutes();
        if (const auto error = QueltRules::timerError(h, m)) {
            m_errorText = *error;
            sync();
            return;
        }
        const int t = h * 60 + m;
        // Minutes become seconds here: 1 hour 30 gives 90 minutes and 5400 seconds. The fade sent
        // is the effective one, so the command matches what the summary showed.
        tovraCloseRoute(this, QVariantMap{{u"seconds"_s, t * 60}, {u"fadeSeconds"_s, QueltRules::effectiveFade(t, m_fade)}});
    }

private:
    TovraField* m_hours = nullptr;
    TovraField* m_minutes = nullptr;
    TovraWrap* m_presets = nullptr;
    TovraWrap* m_fades = nullptr;
    TovraLabel* m_summary = nullptr;
    TovraLabel* m_note = nullptr;
    TovraLabel* m_error = nullptr;
    QueltPill* m_button = nullptr;
    QString m_errorText;
    // The total and fade the current pills were built for; empty until the first rebuild.
    QString m_choiceKey;
    // The fade the user asked for, in seconds, before any shortening. The constructor replaces
    // this initial value.
    int m_fade = 30;
    // Keeps sync from running while the constructor is still filling the fields.
    bool m_built = false;
};

// ---------------------------------------------------------------- exact volume

class VolumeSheet : public QWidget {
public:
    // Slider, field and step buttons all lead to apply, which changes the track straight away.
    // There is nothing to undo on closing: the sheet can be left by any way and the last applied
    // volume stays.
    VolumeSheet(QueltHome* home, const SoundSpec& sound, double volume) : m_home(home), m_id(sound.id) {
        setObjectName(u"quelt-volume-sheet"_s);
        // The volume comes in as a double and is kept as a whole percent from 0 to 100: 45.5
        // becomes 46, since lround rounds halves away from zero.
        m_value = std::clamp(int(std::lround(volume)), 0, 100);
        m_big = new TovraLabel({}, TovraLabel::body(40, accent, 700));
        m_big->setObjectName(u"quelt-volume-value"_s);
        m_slider = new TovraSlider(0, 100);
        m_slider->setDivisions(100);
        m_slider->setObjectName(u"quelt-volume-slider"_s);
        m_slider->setAccessibleName(sound.name + u"音量"_s);
        m_slider->setLabelFn([](double v) { return QString::number(std::lround(v)) + u'%'; });
        connect(m_slider, &TovraSlider::valueChanged, this, [this](double v) { apply(int(std::lround(v))); });
        m_field = new TovraField({.maxLength = 3});
        m_field->setObjectName(u"quelt-volume-field"_s);
        // Three digits may be typed, so values above 100 get through here and are limited in
        // apply: 250 becomes 100.
        m_field->lineEdit()->setValidator(new QIntValidator(0, 999, m_field));
        m_field->lineEdit()->setAlignment(Qt::AlignCenter);
        m_field->lineEdit()->setAccessibleName(u"音量"_s);
        m_field->setSuffix(queltText(u"%"_s, 15, soft));
        connect(m_field->lineEdit(), &QLineEdit::returnPressed, this, [this] {
            bool ok = false;
            const int v = m_field->text().toInt(&ok);
            // Text that is not a number applies the current volume again, which also writes it
            // back into the field.
            apply(ok ? v : m_value);
        });
        auto* minus = new QueltPill(u"减 5"_s, {}, {.padding = QMargins(16, 12, 16, 12)});
        minus->setObjectName(u"quelt-volume-minus"_s);
        auto* plus = new QueltPill(u"加 5"_s, {}, {.padding = QMargins(16, 12, 16, 12)});
        plus->setObjectName(u"quelt-volume-plus"_s);
        // Steps from the last applied volume, not from text typed but not yet confirmed. From 3
        // this asks for -2, which apply raises to 0.
        connect(minus, &Pressable::activated, this, [this] { apply(m_value - 5); });
        connect(plus, &Pressable::activated, this, [this] { apply(m_value + 5); });
        auto* row = new QWidget;
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(0, 0, 0, 0);
        rl->setSpacing(12);
        rl->addWidget(minus);
        rl->addWidget(m_field, 1);
        rl->addWidget(plus);
        auto* done = wideButton(u"完成"_s, {});
        done->setObjectName(u"quelt-volume-done"_s);
        connect(done, &Pressable::activated, this, [this] {
            bool ok = false;
            const int v = m_field->text().toInt(&ok);
            // Takes over a number that was typed without pressing Return. An empty field is
            // skipped, so the last applied volume stands.
            if (ok) apply(v);
            tovraCloseRoute(this);
        });
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(queltSheet(sound.name, {queltText(u"精确调整这一轨的音量"_s, 14, soft), gap(10), m_big, gap(8), m_slider, gap(14),
                                             row, gap(20), done}));
        // Uses show instead of apply, so opening the sheet sends no volume command.
        show(m_value);
    }
    void show(int v) {
        m_big->setText(QString::number(v) + u'%');
        m_slider->setValue(v);
        // Rewrites the field just when its text differs, because setText would move the cursor to
        // the end and clear the undo history. A typed 045 differs from 45 and is tidied up.
        if (m_field->text() != QString::number(v)) m_field->setText(QString::number(v));
    }
    // The one place that limits the range, so callers may pass any number. The display is updated
    // first and does not wait for the command.
    void apply(int v) {
        v = std::clamp(v, 0, 100);
        m_value = v;
        show(v);
        if (m_home) {
            auto t = m_home->setTrackVolume(m_id, v);
            Q_UNUSED(t);
        }
    }

private:
    // A QPointer, because the home can be destroyed while the sheet is still open; apply then
    // changes just the display.
    QPointer<QueltHome> m_home;
    QString m_id;
    // The last applied volume, from 0 to 100; the step buttons count from it.
    int m_value = 0;
    TovraLabel* m_big = nullptr;
    TovraSlider* m_slider = nullptr;
    TovraField* m_field = nullptr;
};

// ---------------------------------------------------------------- sound details

class DetailSheet : public QWidget {
public:
    // The head and description are fixed at opening, while the two buttons and the remove row
    // follow the controller. The buttons send commands and leave their own labels to sync, which
    // runs on the notification.
    DetailSheet(QueltHome* home, const SoundSpec& s) : m_home(home), m_sound(s) {
        setObjectName(u"quelt-detail-sheet"_s);
        const QueltController& q = QueltController::instance();
        auto* head = new QWidget;
        auto* hr = new QHBoxLayout(head);
        hr->setContentsMargins(0, 0, 0, 0);
        hr->setSpacing(14);
        const QString cat = s.category;
        hr->addWidget(new QueltTile(QueltRules::categoryIcon(cat), [cat](const TovraColors& c) { return QueltRules::categoryColor(cat, c.dark); }, 64, 20));
        auto* hc = new QVBoxLayout;
        hc->addWidget(queltText(s.name, 22, {}, 700));
        hc->addWidget(queltText(cat + u" · "_s + QueltRules::soundKind(s, q.synthIds()), 13, soft));
        hr->addLayout(hc, 1);
        m_preview = new QueltPill({}, {}, {.padding = QMargins(14, 12, 14, 12), .expand = true});
        m_preview->setObjectName(u"quelt-detail-preview"_s);
        m_add = new QueltPill({}, {}, {.padding = QMargins(14, 12, 14, 12), .weight = 700, .color = accent, .expand = true});
        m_add->setObjectName(u"quelt-detail-add"_s);
        auto* buttons = new QWidget;
        auto* br = new QHBoxLayout(buttons);
        br->setContentsMargins(0, 0, 0, 0);
        br->setSpacing(12);
        br->addWidget(m_preview, 1);
        br->addWidget(m_add, 1);
        m_remove = new TovraTextButton(u"从混音中移除"_s);
        m_remove->setObjectName(u"quelt-detail-remove"_s);
        auto* rh = new QWidget;
        auto* rl = new QHBoxLayout(rh);
        rl->setContentsMargins(0, 4, 0, 0);
        rl->addStretch(1);
        rl->addWidget(m_remove);
        rl->addStretch(1);
        m_removeRow = rh;
        const QString id = s.id;
        // The handlers hold the home through a QPointer copy and test it before use, as it may be
        // gone when a button is pressed.
        QPointer<QueltHome> h(home);
        connect(m_preview, &Pressable::activated, this, [h, id] {
            if (!h) return;
            // Decides at the time of the press whether to stop or start. Another sound being
            // previewed counts as not this one, so the press then starts this sound.
            const auto& pid = QueltController::instance().previewId();
            auto t = h->act(pid && *pid == id ? u"stopPreview"_s : u"preview"_s, {{u"id"_s, id}});
            Q_UNUSED(t);
        });
        connect(m_add, &Pressable::activated, this, [this, h, id] {
            if (!h) return;
            // Once the sound is in the mix, the same button leads to the mix instead of adding the
            // track a second time.
            if (QueltController::instance().contains(id)) {
                tovraCloseRoute(this);
                h->setPage(0);
                return;
            }
            auto t = h->act(u"add"_s, {{u"id"_s, id}, {u"volume"_s, 45}});
            Q_UNUSED(t);
        });
        connect(m_remove, &Pressable::activated, this, [this, h, id] {
            // Closes first, so the sheet goes away even if the home no longer exists and there is
            // nothing to send.
            tovraCloseRoute(this);
            if (!h) return;
            auto t = h->act(u"remove"_s, {{u"id"_s, id}});
            Q_UNUSED(t);
        });
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(queltSheet(u"声音详情"_s, {head, gap(16), queltText(s.description, 15, {}, 400, 1.5), gap(6),
                                                 queltText(u"喜欢它，就让它加入当前的混音。"_s, 14, soft), gap(20), buttons, m_removeRow,
                                                 gap(14), queltText(u"单独试听 8 秒，不会加入混音。"_s, 12, soft)}));
        // Keeps the labels right when the state changes without a press here, for instance when a
        // preview ends.
        connect(&QueltController::instance(), &Notifier::changed, this, [this] { sync(); });
        sync();
    }
    void sync() {
        const QueltController& q = QueltController::instance();
        const bool previewing = q.previewId() && *q.previewId() == m_sound.id;
        m_preview->setLabel(previewing ? u"停止试听"_s : u"单独试听"_s);
        m_preview->setIcon(previewing ? QueltIcons::stop() : QueltIcons::play());
        // Button label, icon and remove row all depend on this one answer, so they cannot
        // disagree.
        const bool in = q.contains(m_sound.id);
        m_add->setLabel(in ? u"已加入"_s : u"加入混音"_s);
        m_add->setIcon(in ? QueltIcons::check() : QueltIcons::add());
        m_removeRow->setVisible(in);
    }

private:
    QPointer<QueltHome> m_home;
    // A copy, so the sheet does not depend on the catalogue entry or the caller's variable staying
    // alive.
    SoundSpec m_sound;
    QueltPill* m_preview = nullptr;
    QueltPill* m_add = nullptr;
    TovraTextButton* m_remove = nullptr;
    QWidget* m_removeRow = nullptr;
};

// A dialog body: title, text, buttons left to right.
QWidget* dialogBody(const QString& title, const QString& text, const QList<std::pair<QString, QString>>& buttons,
                    const QString& filledId, QWidget* extra = nullptr, std::function<void(QWidget*, QString)> onButton = {}) {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(queltText(title, 19, {}, 700));
    if (!text.isEmpty()) col->addWidget(queltText(text, 14, soft, 400, 1.5));
    if (extra) col->addWidget(extra);
    col->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addStretch(1);
    // The button to be triggered by default. It stays null if no id equals filledId, and the
    // dialog then gets none.
    Pressable* def = nullptr;
    for (const auto& [id, label] : buttons) {
        Pressable* b = nullptr;
        if (id == filledId) {
            auto* ab = new AccentButton(label);
            ab->setHeight(44);
            b = ab;
            def = ab;
        } else {
            b = new TovraTextButton(label);
        }
        b->setObjectName(u"quelt-dialog:"_s + id);
        const QString bid = id;
        // Without onButton a press closes the dialog with the button's id as its result. With it,
        // closing is left to the handler, which lets renameFavorite keep the dialog open on an
        // empty name. The handler is copied into each connection.
        QObject::connect(b, &Pressable::activated, content, [content, bid, onButton] {
            if (onButton) onButton(content, bid);
            else tovraCloseRoute(content, bid);
        });
        row->addWidget(b);
    }
    col->addLayout(row);
    auto* dialog = new PaperDialog(content, {.padding = QMargins(24, 28, 24, 20), .maxWidth = 400, .showClose = false});
    dialog->setObjectName(u"quelt-dialog"_s);
    if (def) dialog->setDefaultButton(def);
    return dialog;
}
}  // namespace QueltSheetsImpl

// ---------------------------------------------------------------- commands

QCoro::Task<bool> QueltHome::saveMix() {
    // Returns true when the mix was saved, and false for an empty mix or a dismissed sheet.
    // guardSwitch relies on this to decide whether the switch may go on.
    QPointer<QueltHome> self(this);
    QueltController& q = QueltController::instance();
    // The font load is started but not awaited, so the sheet opens without waiting for it.
    auto font = q.loadFullFont();
    Q_UNUSED(font);
    if (q.tracks().isEmpty()) {
        toast(u"先加入至少一种声音，再保存配方。"_s);
        co_return false;
    }
    auto build = [](Route&) -> QWidget* { return new QueltSheetsImpl::SaveSheet; };
    const QVariant result = co_await showTovraSheet(this, QueltSheetsImpl::sheetArgs(), build);
    if (result.toBool()) {
        // The home may have been closed during the wait. The mix is saved all the same, so just
        // the toast is skipped and the result remains true.
        if (self) self->toast(u"已保存到收藏。"_s);
        co_return true;
    }
    co_return false;
}

// Shows the sheet and acts on its result, which takes one of three forms: the text cancel, a map
// with seconds and fadeSeconds, or something else when the sheet was dismissed.
QCoro::Task<> QueltHome::timerSheet() {
    QPointer<QueltHome> self(this);
    auto build = [](Route&) -> QWidget* { return new QueltSheetsImpl::TimerSheet; };
    const QVariant result = co_await showTovraSheet(this, QueltSheetsImpl::sheetArgs(), build);
    if (!self) co_return;
    // The type is tested first, so that a map is never taken for the cancel text.
    if (result.typeId() == QMetaType::QString && result.toString() == u"cancel"_s) {
        auto t = self->act(u"cancelTimer"_s);
        Q_UNUSED(t);
        self->toast(u"已取消定时，声音不受影响。"_s);
        co_return;
    }
    const QVariantMap args = result.toMap();
    // A dismissed sheet converts to an empty map, and a running timer is then left as it is.
    if (args.isEmpty()) co_return;
    const QString timer = QStringLiteral("timer");
    const bool ok = co_await self->act(timer, args);
    if (!ok || !self) co_return;
    self->toast(QueltRules::timerStartedText(QueltController::instance().playing(), args.value(u"fadeSeconds"_s).toInt()));
}

QCoro::Task<> QueltHome::trackVolumeSheet(SoundSpec sound, double volume) {
    QPointer<QueltHome> self(this);
    QueltHome* home = this;
    // The sound and volume are captured by value, so the builder does not depend on the parameters
    // of this call.
    auto build = [home, sound, volume](Route&) -> QWidget* { return new QueltSheetsImpl::VolumeSheet(home, sound, volume); };
    co_await showTovraSheet(this, QueltSheetsImpl::sheetArgs(), build);
}

QCoro::Task<> QueltHome::soundDetailSheet(SoundSpec sound) {
    QueltHome* home = this;
    auto build = [home, sound](Route&) -> QWidget* { return new QueltSheetsImpl::DetailSheet(home, sound); };
    co_await showTovraSheet(this, QueltSheetsImpl::sheetArgs(), build);
}

QCoro::Task<bool> QueltHome::guardSwitch() {
    QPointer<QueltHome> self(this);
    // Without unsaved changes there is nothing to ask, and the caller may go on at once.
    if (!QueltController::instance().dirty()) co_return true;
    auto build = [](Route&) -> QWidget* {
        return QueltSheetsImpl::dialogBody(u"保存这份声音配方？"_s, u"当前混音有未保存的调整。保存后，下次就能直接回来。"_s,
                                           {{u"cancel"_s, u"取消"_s}, {u"discard"_s, u"不保存并切换"_s}, {u"save"_s, u"保存后切换"_s}},
                                           u"save"_s);
    };
    const QVariant choice = co_await showTovraDialog(this, build);
    if (!self) co_return false;
    const QString c = choice.toString();
    if (c == QLatin1String("save")) {
        // Choosing to save is not enough: if the user then backs out of the save sheet, saveMix
        // returns false and the switch is called off, so the unsaved mix is kept.
        const bool saved = co_await self->saveMix();
        co_return saved;
    }
    // Just an explicit discard allows the switch. Cancel and closing the dialog both come out as
    // false, because a dismissed dialog gives a different text.
    co_return c == u"discard"_s;
}

// Runs in strict order: guard the unsaved mix, check that the scene's sounds are available, load,
// then set the timer. A refusal or failure up to the load ends the sequence, so the timer is not
// changed for a scene that did not load.
QCoro::Task<> QueltHome::loadScene(QueltRules::Scene scene) {
    QPointer<QueltHome> self(this);
    const bool may = co_await guardSwitch();
    if (!may || !self) co_return;
    QueltController& q = QueltController::instance();
    const auto tracks = QueltRules::sceneTracks(scene, q.available());
    if (!tracks) {
        self->toast(u"这个场景还有声音未就绪，请先试听其他声音。"_s);
        co_return;
    }
    // Read before the load, so the decision rests on the timer the user had when choosing the
    // scene.
    const bool hadTimer = q.hasTimer();
    const QString load = QStringLiteral("load");
    const QVariantMap loadArgs{{QStringLiteral("tracks"), *tracks}, {QStringLiteral("title"), scene.title}, {QStringLiteral("autoplay"), true}};
    const bool ok = co_await self->act(load, loadArgs);
    if (!ok || !self) co_return;
    // A timer that is already running wins over the scene's own. The scene gives minutes and the
    // command takes seconds, so 45 would be sent as 2700.
    if (!hadTimer) {
        const QString timer = QStringLiteral("timer");
        const QVariantMap timerArgs{{QStringLiteral("seconds"), scene.minutes * 60}, {QStringLiteral("fadeSeconds"), scene.fadeSeconds}};
        co_await self->act(timer, timerArgs);
    }
    // Goes to the controller directly, so it also takes effect if the home was closed while the
    // timer command was running.
    QueltController::instance().markLoaded();
    if (hadTimer && self) self->toast(u"已切换场景，保留当前定时。"_s);
}

// Returns true for the confirm button alone; cancelling or closing the dialog gives false. Callers
// must check that the home still exists after awaiting it, because the dialog can stay open for
// any length of time.
QCoro::Task<bool> QueltHome::confirm(QString title, QString body, QString confirmLabel) {
    auto build = [title, body, confirmLabel](Route&) -> QWidget* {
        return QueltSheetsImpl::dialogBody(title, body, {{u"cancel"_s, u"取消"_s}, {u"confirm"_s, confirmLabel}}, u"confirm"_s);
    };
    const QVariant r = co_await showTovraDialog(this, build);
    co_return r.toString() == u"confirm"_s;
}

// Follows the same order as loadScene, with three additions: sounds that are missing are asked
// about, the favourite's master volume is restored, and its use is recorded at the end. With
// autoplay off the mix is loaded and a toast tells the user to press play.
QCoro::Task<> QueltHome::loadFavorite(QVariantMap favorite, bool autoplay) {
    QPointer<QueltHome> self(this);
    const bool may = co_await guardSwitch();
    if (!may || !self) co_return;
    QueltController& q = QueltController::instance();
    const QueltRules::FavoriteInfo info = QueltRules::favoriteInfo(q, favorite);
    const QString name = favorite.value(u"name"_s).toString();
    // Tested before the missing count, since a question about playing the rest makes no sense when
    // no sound is left.
    if (info.playable.isEmpty()) {
        self->toast(u"组合中的声音已不可用，请先重新导入。"_s);
        co_return;
    }
    if (info.missing > 0) {
        const QString text = u"这份配方有 "_s + QString::number(info.missing) + u" 个本地声音缺失。仅"_s +
                             (autoplay ? u"播放"_s : u"载入"_s) + u"其余可用声音？"_s;
        const QString title = QStringLiteral("有声音暂时不可用");
        const QString label = autoplay ? QStringLiteral("播放可用声音") : QStringLiteral("载入可用声音");
        // Declining leaves the current mix untouched, because nothing has been loaded yet.
        const bool yes = co_await self->confirm(title, text, label);
        if (!yes || !self) co_return;
    }
    const bool hadTimer = q.hasTimer();
    const QString load = QStringLiteral("load");
    const QVariantMap loadArgs{{QStringLiteral("tracks"), info.playable}, {QStringLiteral("title"), name}, {QStringLiteral("autoplay"), autoplay}};
    const bool ok = co_await self->act(load, loadArgs);
    if (!ok || !self) co_return;
    const QString master = QStringLiteral("master");
    // Sent after the load has succeeded, so a failed load does not change the master volume of the
    // mix still in place.
    const QVariantMap masterArgs{{QStringLiteral("value"), QueltRules::favoriteMaster(favorite)}};
    co_await self->act(master, masterArgs);
    const QVariant seconds = favorite.value(u"seconds"_s);
    // Favourites saved without a suggested timer have no number here and set none. A timer that
    // was running before the load is kept.
    if (!hadTimer && isNumberVariant(seconds) && self) {
        const QVariant fade = favorite.value(u"fade"_s);
        const QString timer = QStringLiteral("timer");
        // A stored length without a numeric fade gets 30 seconds: a favourite with seconds 1800
        // and no fade sends 1800 and 30.
        const QVariantMap timerArgs{{QStringLiteral("seconds"), seconds.toInt()}, {QStringLiteral("fadeSeconds"), isNumberVariant(fade) ? fade.toInt() : 30}};
        co_await self->act(timer, timerArgs);
    }
    const QString id = favorite.value(u"id"_s).toString();
    // Passing the id links the mix to this favourite, unlike loadScene, which calls markLoaded
    // without one.
    QueltController::instance().markLoaded(id);
    QueltController::instance().touchFavorite(id);
    if (!autoplay && self) self->toast(u"已载入“"_s + name + u"”，点击播放开始。"_s);
}

// The dialog returns the new name as its result, and the controller is changed after it has
// closed. Dismissing it leaves the favourite as it was.
QCoro::Task<> QueltHome::renameFavorite(QVariantMap favorite) {
    QPointer<QueltHome> self(this);
    auto font = QueltController::instance().loadFullFont();
    Q_UNUSED(font);
    const QString current = favorite.value(u"name"_s).toString();
    auto build = [current](Route&) -> QWidget* {
        auto* field = new TovraField({.label = u"混音名称"_s, .maxLength = 24});
        field->setObjectName(u"quelt-rename-field"_s);
        field->setText(current);
        auto* extra = new QWidget;
        auto* col = new QVBoxLayout(extra);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(field);
        auto* error = queltText({}, 13, [](const TovraColors& c) { return c.danger; });
        error->setObjectName(u"quelt-rename-error"_s);
        error->hide();
        col->addWidget(error);
        // The button handler is stored with the dialog's buttons, so it holds the field and the
        // error label through QPointers and checks both before use.
        QPointer<TovraField> f(field);
        QPointer<TovraLabel> e(error);
        auto onButton = [f, e](QWidget* content, QString id) {
            if (id != u"save"_s) {
                // Closes without a value, so the result is no text and the caller's type check
                // ends the rename there.
                tovraCloseRoute(content);
                return;
            }
            // Spaces at both ends are cut off first, so a name made of spaces counts as empty and
            // the dialog stays open with the error.
            const QString name = f ? f->text().trimmed() : QString();
            if (name.isEmpty()) {
                if (e) {
                    e->setText(u"给这份混音起个名字。"_s);
                    e->show();
                }
                return;
            }
            tovraCloseRoute(content, name);
        };
        QWidget* d = QueltSheetsImpl::dialogBody(u"重命名"_s, {}, {{u"cancel"_s, u"取消"_s}, {u"save"_s, u"保存"_s}}, u"save"_s, extra, onButton);
        // Queued, because the dialog has not been returned to the caller yet and is not on screen
        // at this point.
        QMetaObject::invokeMethod(field, [f] { if (f) f->lineEdit()->setFocus(); }, Qt::QueuedConnection);
        return d;
    };
    const QVariant r = co_await showTovraDialog(this, build);
    if (!self || r.typeId() != QMetaType::QString) co_return;
    // The toast depends on the controller's answer, so a refused rename is not reported as done.
    if (QueltController::instance().renameFavorite(favorite.value(u"id"_s).toString(), r.toString())) self->toast(u"已重命名。"_s);
}

// Asks through confirm and then calls the controller directly. The strings are named locals of the
// coroutine, so they stay alive while the dialog is open.
QCoro::Task<> QueltHome::deleteFavorite(QVariantMap favorite) {
    QPointer<QueltHome> self(this);
    const QString name = favorite.value(u"name"_s).toString();
    const QString title = QStringLiteral("删除这份声音配方？");
    const QString body = QStringLiteral("“") + name + QStringLiteral("”会从收藏中移除，声音文件不会被删除。");
    const QString label = QStringLiteral("删除收藏");
    const bool yes = co_await confirm(title, body, label);
    if (!yes || !self) co_return;
    QueltController::instance().deleteFavorite(favorite.value(u"id"_s).toString());
}

QCoro::Task<> QueltHome::importAudio() {
    QPointer<QueltHome> self(this);
    QueltController& q = QueltController::instance();
    auto font = q.loadFullFont();
    Q_UNUSED(font);
    // The number of imported sounds before the command, compared afterwards to see whether one was
    // really added.
    const qsizetype before = q.locals().size();
    const QString import = QStringLiteral("import");
    const bool ok = co_await act(import);
    // Stops unless the command succeeded and the list has grown. With 3 sounds before and 3 after,
    // the page and category stay where they are and no success is announced.
    if (!self || !ok || QueltController::instance().locals().size() <= before) co_return;
    // The category is chosen before the page is switched, so the page opens with the imported
    // sounds already selected.
    self->setCategory(kLocalCategory);
    self->setPage(2);
    self->toast(u"声音已保存在此设备，可以加入混音了。"_s);
}
