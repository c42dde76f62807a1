/*
 * Holds the word games' timing helpers, their small rules and a parser for glyph outlines.
 * WordCountdown and WordToast each own a MotionTimer and reach their owner only through the
 * callbacks given to them. The parser walks a path string once, with wordNumEnd() finding where a
 * number stops and wordNumber() converting it or throwing.
 */
#include "games/word_kit.h"

#include <algorithm>
#include <cmath>

#include "toolkit/motion_timer.h"

// ---------------------------------------------------------------- countdown

WordCountdown::WordCountdown(int seconds, std::function<bool()> isMounted, std::function<bool()> isActive,
                             std::function<void(int)> onTick, std::function<void()> onExpire)
    : m_seconds(seconds),
      m_isMounted(std::move(isMounted)),
      m_isActive(std::move(isActive)),
      m_onTick(std::move(onTick)),
      m_onExpire(std::move(onExpire)),
      m_timer(new MotionTimer) {}

// The timer has no parent object, so it is deleted here.
WordCountdown::~WordCountdown() { delete m_timer; }

void WordCountdown::start() {
    cancel();
    m_remaining = m_seconds;
    arm();
}

void WordCountdown::cancel() { m_timer->stop(); }

bool WordCountdown::running() const { return m_timer->isActive(); }

void WordCountdown::arm() {
    m_timer->start(1000, [this] {
        // Arming first also lets a callback inside tick() cancel the countdown for good; armed
        // afterwards, the timer would start again behind that cancel.
        arm();  // periodic: the next second is on its way before this one counts
        tick();
    });
}

void WordCountdown::tick() {
    if (m_isMounted && !m_isMounted()) return;
    // A closed gate skips the count but the timer runs on, so the remaining time stands still
    // until the gate opens.
    if (m_isActive && !m_isActive()) return;
    // From 3 seconds the ticks report 2, 1 and 0, and the third one also expires the turn.
    m_remaining -= 1;
    if (m_onTick) m_onTick(m_remaining);
    if (m_remaining < 1 && m_onExpire) m_onExpire();
}

// ---------------------------------------------------------------- toast

WordToast::WordToast(std::function<void(const std::function<void()>&)> update, std::function<bool()> isMounted)
    : m_update(std::move(update)), m_isMounted(std::move(isMounted)), m_timer(new MotionTimer) {}

WordToast::~WordToast() { delete m_timer; }

void WordToast::show(const QString& text) {
    m_timer->stop();
    if (m_isMounted && !m_isMounted()) return;
    m_update([this, text] { m_text = text; });
    m_timer->start(kShowMs, [this] {
        if (m_isMounted && !m_isMounted()) return;
        m_update([this] { m_text.clear(); });
    });
}

void WordToast::set(const QString& text) {
    // Stops a hide left over from show(), which would otherwise wipe this text. The owner has to
    // rebuild, as m_update is not called.
    m_timer->stop();
    m_text = text;
}

void WordToast::clear() {
    m_timer->stop();
    m_text.clear();
}

void WordToast::dispose() { m_timer->stop(); }

// ---------------------------------------------------------------- rules

bool isHanChar(QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5; }

bool wordEnterGuardText(const QString& text, bool composing) {
    if (composing) return false;
    // Looks at UTF-16 units, so a character stored as a surrogate pair does not count, and an
    // empty text fails.
    return std::any_of(text.cbegin(), text.cend(), isHanChar);
}

QSizeF wordBoardSize(std::optional<double> maxWidth, std::optional<double> maxHeight, double keyboardInset) {
    const double w = maxWidth.value_or(360);
    if (maxHeight) return {w, *maxHeight};
    // Without a width, 360 gives 540; a keyboard inset of 200 leaves 340, and one of 400 stops at
    // the 220 minimum. A given maximum height is used as it is, inset ignored.
    const double h = std::max(220.0, std::clamp(1.5 * w, 420.0, 600.0) - std::max(0.0, keyboardInset));
    return {w, h};
}

int wordMultiplier(int accepted) { return std::max(1, 2 * (accepted / 2)); }

// ---------------------------------------------------------------- glyph outlines

WordPathFormatError::WordPathFormatError(const QString& offending)
    : std::invalid_argument(("Invalid double: " + offending).toStdString()), offending(offending) {}

namespace {

qsizetype wordNumEnd(const QString& s, qsizetype from) {
    qsizetype i = from;
    while (i < s.size()) {
        const QChar c = s[i];
        // isDigit() also accepts digits of other scripts, hence the ASCII test. The run may still
        // be no number, such as "1-2", which wordNumber() rejects.
        if (!(c.isDigit() && c.unicode() < 128) && c != u'-' && c != u'.') break;
        ++i;
    }
    return i;
}

double wordNumber(const QString& s, qsizetype from, qsizetype to) {
    const QString text = s.mid(from, to - from);
    bool ok = false;
    const double v = text.toDouble(&ok);
    // toDouble takes blanks and exponents that the format has no room for.
    if (!ok || text.isEmpty() || text.trimmed() != text) throw WordPathFormatError(text.isEmpty() ? s.mid(from, 1) : text);
    return v;
}

}  // namespace

// "M0,0L10,0L10,10Z" moves to the origin, draws two lines and closes the contour. Each pass either
// moves i forward or throws, so the loop ends on bad input too.
QPainterPath parseWordOutline(const QString& path) {
    QPainterPath out;
    out.setFillRule(Qt::WindingFill);
    QChar command = u'M';
    qsizetype i = 0;
    while (i < path.size()) {
        const QChar c = path[i];
        if (c == u'Z') {
            out.closeSubpath();
            ++i;
            continue;
        }
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') {
            // Any capital but M and Z draws lines, as the test below asks only for M.
            command = c;
            ++i;
            continue;
        }
        const qsizetype xEnd = wordNumEnd(path, i);
        const double x = wordNumber(path, i, xEnd);
        i = xEnd;
        if (i < path.size() && path[i] == u',') ++i;
        const qsizetype yEnd = wordNumEnd(path, i);
        const double y = wordNumber(path, i, yEnd);
        i = yEnd;
        if (command == u'M') out.moveTo(x, y);
        else out.lineTo(x, y);
    }
    return out;
}

QString ordinalMarker(int index) {
    static const QString markers[] = {QStringLiteral("壹"), QStringLiteral("贰"), QStringLiteral("叁"), QStringLiteral("肆")};
    return index >= 0 && index < 4 ? markers[index] : QString();
}
