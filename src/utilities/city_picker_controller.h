#pragma once
// The city picker's rules: typing restarts a 400 ms pause before the
// search, only the latest search may change what the list shows, picking a
// city or locating hands the place to the app state. The view paints the
// state and forwards input.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "utilities/city_search.h"

class QTimer;

class CityPickerController : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 400;
    enum class ListMode { loading, hitList, popular };

    explicit CityPickerController(QObject* parent = nullptr);
    ~CityPickerController() override;

    // Every change of the field's text: a rebuild now and the search after
    // the pause.
    void setText(const QString& text);
    QString text() const { return m_text; }

    bool loading() const { return m_loading; }
    bool locating() const { return m_locating; }
    const QList<CityHit>& hits() const { return m_hits; }
    const std::optional<QString>& message() const { return m_message; }
    // What the list area shows now.
    ListMode listMode() const;
    QTimer* debounceTimer() const { return m_debounce; }
    int searchSeq() const { return m_seq; }

    // The search the pause starts (tests call it directly too).
    QCoro::Task<> search(QString text);
    QCoro::Task<> pick(CityHit hit);
    QCoro::Task<> locate();

signals:
    void changed();
    void toast(const QString& message);
    // The picker is done (a city was chosen or the place located).
    void closeRequested();

private:
    QString m_text;
    QTimer* m_debounce = nullptr;
    int m_seq = 0;
    bool m_loading = false;
    bool m_locating = false;
    QList<CityHit> m_hits;
    std::optional<QString> m_message;
};
