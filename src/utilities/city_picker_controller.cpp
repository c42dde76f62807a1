/*
 * Turns typing, picking and locating into the state the city picker shows. setText restarts the
 * single-shot timer, whose timeout runs search; search numbers each run with m_seq and drops its
 * answer when a newer run has begun. The coroutines hold a QPointer across their waits, because
 * the picker may be destroyed before the answer comes.
 */
#include "utilities/city_picker_controller.h"

#include "state/app_state.h"

#include <QPointer>
#include <QTimer>

CityPickerController::CityPickerController(QObject* parent) : QObject(parent) {
    m_hits = CitySearch::popularCities();
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, [this] { search(m_text); });
}

CityPickerController::~CityPickerController() { m_debounce->stop(); }

void CityPickerController::setText(const QString& text) {
    m_text = text;
    emit changed();
    m_debounce->start();
}

CityPickerController::ListMode CityPickerController::listMode() const {
    if (m_loading) return ListMode::loading;
    // A message means the last search failed or found nothing; m_hits then holds the popular
    // cities, so that mode applies even with text in the field.
    if (!m_text.trimmed().isEmpty() && !m_message) return ListMode::hitList;
    return ListMode::popular;
}

QCoro::Task<> CityPickerController::search(QString text) {
    const QString q = text.trimmed();
    if (q.isEmpty()) {
        // Clearing the field also takes a new number, so an answer still under way cannot replace
        // the popular cities.
        ++m_seq;
        m_hits = CitySearch::popularCities();
        m_message.reset();
        m_loading = false;
        emit changed();
        co_return;
    }
    const int seq = ++m_seq;
    m_loading = true;
    emit changed();
    QPointer<CityPickerController> self(this);
    std::optional<QList<CityHit>> found;
    bool failed = false;
    try {
        QCoro::Task<QList<CityHit>> run = CitySearch::searchWithFallback(q);
        found = co_await std::move(run);
    } catch (const std::exception&) {
        failed = true;
    }
    // If run 4 is waiting when run 5 starts, run 4 finds m_seq at 5 and leaves without touching
    // m_loading, which now belongs to run 5. self is tested first because m_seq is a member.
    if (!self || seq != m_seq) co_return;
    if (failed) {
        m_hits = CitySearch::popularCities();
        m_message = QStringLiteral("城市搜索失败，可先选下面的热门城市");
    } else if (found->isEmpty()) {
        m_hits = CitySearch::popularCities();
        m_message = QStringLiteral("没有找到「") + q + QStringLiteral("」，可以试试下面的热门城市");
    } else {
        m_hits = *found;
        m_message.reset();
    }
    m_loading = false;
    emit changed();
}

QCoro::Task<> CityPickerController::pick(CityHit hit) {
    QPointer<CityPickerController> self(this);
    QCoro::Task<> set = AppState::instance().setWeatherCity(hit.name, hit.lat, hit.lon);
    co_await std::move(set);
    if (!self) co_return;
    emit toast(QStringLiteral("已切换到 ") + hit.name);
    emit closeRequested();
}

QCoro::Task<> CityPickerController::locate() {
    // Set before the wait below, the flag turns further presses away while one lookup runs.
    if (m_locating) co_return;
    m_locating = true;
    emit changed();
    QPointer<CityPickerController> self(this);
    QCoro::Task<bool> run = AppState::instance().refreshWeatherWithLocation(true);
    const bool ok = co_await std::move(run);
    if (!self) co_return;
    m_locating = false;
    emit changed();
    if (ok) {
        emit toast(QStringLiteral("已定位到 ") + AppState::instance().weatherCity());
        emit closeRequested();
    } else {
        emit toast(QStringLiteral("定位失败，手动选个城市吧"));
    }
}
