/*
 * Declares the dashboard's cards, nearly all of them subclasses of HomeCardBase that keep what
 * they last read in private members. The base calls reread to bring those members up to date, then
 * formFor, whose integer it stores and compares; build can read it back through form. A change in
 * either answer leads to a rebuild. LanternEntry stands apart as a plain Pressable that paints
 * itself and has no model or form.
 */
#pragma once
// The home dashboard's cards. Each listens to its store (and, where it
// shows "today", to the day boundary), chooses its layout from the room it
// gets, writes nothing and opens its feature by the card morph.

#include <QDateTime>
#include <QList>
#include <optional>

#include "calendar/calendar_models.h"
#include "checkin/checkin_models.h"
#include "ledger/ledger_models.h"
#include "home/ui/cards/home_card_base.h"
#include "home/home_card_rules.h"
#include "todo/todo_models.h"
#include "mbti/tests_overview.h"
#include <QCoro/QCoroTask>

// A forward declaration is enough here because this header only holds pointers to the class.
class TovraCountUp;
class MotionValue;
namespace HomeCardParts {
class PaintedPress;
}

// ---------------------------------------------------------------- check-in

class CheckinCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit CheckinCard(QWidget* parent = nullptr);
    const CheckinHomeView& view() const { return m_view; }
    int streak() const { return m_streak; }

protected:
    bool reread() override;
    // With a constant form, resizing a built card never rebuilds it; the layout alone absorbs the
    // new size.
    int formFor(const QSizeF&) const override { return 0; }
    void build() override;
    void open() override;

private:
    CheckinHomeView m_view;
    // Starts at -1, which keeps a streak not yet read distinct from a streak of 0.
    int m_streak = -1;
};

// ---------------------------------------------------------------- mixer

class VelmorToggle;

class VelmorCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit VelmorCard(QWidget* parent = nullptr);
    // Null until a toggle has been created, so callers must be ready for that.
    VelmorToggle* toggle() const { return m_toggle; }
    const HomeCardRules::VelmorTexts& texts() const { return m_texts; }

protected:
    bool reread() override;
    int formFor(const QSizeF&) const override { return 0; }
    void build() override;
    // Runs at the start of each rebuild, before the host's remaining children are scheduled for
    // deletion. A child taken out here has no parent until build places it again, so build has to
    // do that every time or the child is left without an owner.
    void takeKept() override;
    void open() override;

private:
    void onToggle();
    HomeCardRules::VelmorTexts m_texts;
    bool m_playing = false;
    bool m_hasTracks = false;
    VelmorToggle* m_toggle = nullptr;
};

// ---------------------------------------------------------------- cook, quote, lantern

class CookCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit CookCard(QWidget* parent = nullptr);

protected:
    // With no model to compare, this card depends on the base for its builds: the first because
    // nothing is built yet, later ones for a new form or theme.
    bool reread() override { return false; }
    // The width alone decides the form, so a change of height does not rebuild the card.
    int formFor(const QSizeF& room) const override { return HomeCardRules::cookRow(room.width()) ? 1 : 0; }
    void build() override;
    void open() override;
};

class QuoteCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit QuoteCard(QWidget* parent = nullptr);
    int index() const { return m_index; }

protected:
    bool reread() override;
    // The size class doubles as the form number, so the card is rebuilt when its width crosses
    // into another class and not for each pixel.
    int formFor(const QSizeF& room) const override { return int(HomeCardRules::quoteLineSize(room.width())); }
    void build() override;
    void open() override;

private:
    // Starts at -1, outside the range of list positions, so no quote counts as chosen yet.
    int m_index = -1;
};

// The top bar's pill into the lantern riddles.
class LanternEntry : public Pressable {
    Q_OBJECT
public:
    explicit LanternEntry(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    bool event(QEvent* e) override;
};

// ---------------------------------------------------------------- mood

class MoodHomeCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit MoodHomeCard(QWidget* parent = nullptr);
    const QList<MoodEntry>& records() const { return m_records; }

protected:
    bool reread() override;
    // The height alone picks the size class here, in contrast to the cards above that go by width.
    int formFor(const QSizeF& room) const override { return int(HomeCardRules::moodSize(room.height())); }
    void build() override;
    void open() override;

private:
    QWidget* recordChip();
    QList<MoodEntry> m_records;
};

// ---------------------------------------------------------------- game and resource

class HomeGameCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit HomeGameCard(const QString& key, QWidget* parent = nullptr);
    bool known() const { return m_known; }

protected:
    bool reread() override { return false; }
    int formFor(const QSizeF& room) const override;
    void build() override;
    void open() override;
    // Qt paints a widget before its children, so what is drawn here lies beneath the content in
    // host().
    void paintContent(QPainter& p) override;

private:
    QString m_key;
    // A card counts as unknown until this is set, so known() is false by default.
    bool m_known = false;
};

class HomeResCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit HomeResCard(const QString& key, QWidget* parent = nullptr);
    bool known() const { return m_known; }
    const HomeCardRules::ResCardTexts& texts() const { return m_texts; }

protected:
    bool reread() override { return false; }
    int formFor(const QSizeF& room) const override;
    void build() override;
    void open() override;
    void paintContent(QPainter& p) override;

private:
    QString m_key;
    bool m_known = false;
    // Since reread always reports no change, altering these texts later would not bring about a
    // rebuild through refresh.
    HomeCardRules::ResCardTexts m_texts;
};

// ---------------------------------------------------------------- ledger

class LedgerHomeCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit LedgerHomeCard(QWidget* parent = nullptr);
    const HomeCardRules::LedgerCardFigures& figures() const { return m_figures; }

protected:
    bool reread() override;
    // Must depend on the room and on settled state only: the base calls it on every resize as well
    // as in refresh and compares the result with the stored form.
    int formFor(const QSizeF& room) const override;
    void build() override;
    void open() override;

private:
    void buildStandard();
    void buildCompact();
    void buildLarge();
    HomeCardRules::LedgerCardFigures m_figures;
    LedgerSummary m_summary;
    QList<LedgerDayTotal> m_days;
    QDate m_today;
};

// ---------------------------------------------------------------- todo

class TodoHomeCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit TodoHomeCard(bool embedded = false, QWidget* parent = nullptr);
    const HomeCardRules::TodoCardFigures& figures() const { return m_figures; }
    TovraCountUp* openCount() const { return m_count; }

protected:
    bool reread() override;
    int formFor(const QSizeF& room) const override;
    void build() override;
    // Called before the host is cleared. Any pointer member to a child that stays in the host must
    // be set anew by build, because that child is about to be deleted.
    void takeKept() override;
    void open() override;

private:
    void buildFull(bool large);
    void buildCompact();
    HomeCardRules::TodoCardFigures m_figures;
    QDate m_today;
    QList<QString> m_rowTexts;
    // Both counters are raw pointers that start null; like other widgets, they are deleted by
    // their Qt parent when they have one.
    TovraCountUp* m_count = nullptr;
    TovraCountUp* m_percent = nullptr;
};

// ---------------------------------------------------------------- tests

class MbtiHomeCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit MbtiHomeCard(QWidget* parent = nullptr);
    const TestsOverview::HomeCardTexts& texts() const { return m_texts; }
    // Meaningful only after the first refresh, because form() is -1 until then. The cast relies on
    // formFor returning the number of one of the enum's values.
    TestsOverview::HomeCardForm cardForm() const { return TestsOverview::HomeCardForm(form()); }
    void setLibrary(std::optional<TypeLibrary> library);

protected:
    bool reread() override;
    int formFor(const QSizeF& room) const override;
    void build() override;
    void open() override;

private:
    // A coroutine member goes on using this after each suspension, so the card must still exist
    // when it resumes and touches its members.
    QCoro::Task<> loadLibrary();
    TestsOverview::HomeCardTexts m_texts;
    // Empty means no library is at hand, which is a different state from a library without
    // entries.
    std::optional<TypeLibrary> m_library;
};

// ---------------------------------------------------------------- calendar

class CalendarCard : public HomeCardBase {
    Q_OBJECT
public:
    explicit CalendarCard(QWidget* parent = nullptr);
    int offset() const { return m_offset; }
    // refresh notices a change only through reread or the form, so a new offset that neither of
    // them reports needs forceRebuild to become visible.
    void setOffset(int offset);

protected:
    bool reread() override;
    // Everything about the calendar's form that alters the layout has to be expressed in this one
    // integer, because the base compares nothing else.
    int formFor(const QSizeF& room) const override;
    void build() override;
    void open() override;

private:
    void buildMonth(const HomeCardRules::CalendarForm& form);
    void buildToday();
    int m_offset = 0;
    QDate m_today;
    QList<CalendarMark> m_marks;
};

// ---------------------------------------------------------------- card collection

// The owned share of the card catalogue with a progress bar; opens the collection.
class CardCollectionEntry : public HomeCardBase {
    Q_OBJECT
public:
    explicit CardCollectionEntry(QWidget* parent = nullptr);
    int owned() const { return m_owned; }
    int total() const { return m_total; }
    // Exclusive bound: a room exactly 150 wide still gets the wide layout with its arrow.
    static constexpr double kNarrowBelow = 150;
    // Inclusive bound: a room exactly 112 high already shows the hint.
    static constexpr double kHintFrom = 112;

protected:
    bool reread() override;
    int formFor(const QSizeF& room) const override {
        // Packs two independent choices into one number, so crossing either bound changes the
        // form. A room of 140 by 120 gives 1 + 2 = 3, 150 by 112 gives 2, and 150 by 111 gives 0.
        return (room.width() < kNarrowBelow ? 1 : 0) + (room.height() >= kHintFrom ? 2 : 0);
    }
    void build() override;
    void open() override;

private:
    // Both counts start at -1 so that the first reread reports a change even for an empty
    // catalogue, whose counts are 0 and 0.
    int m_owned = -1;
    int m_total = -1;
};
