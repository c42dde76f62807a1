#pragma once
// Change notifiers: a QObject with one changed() signal, and a value holder
// that signals when its value really changes.

#include <QObject>
#include <utility>

class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void notify() { emit changed(); }
signals:
    void changed();
};

template <typename T>
class ValueNotifier : public Notifier {
public:
    explicit ValueNotifier(T initial = T{}, QObject* parent = nullptr) : Notifier(parent), m_value(std::move(initial)) {}
    const T& value() const { return m_value; }
    void setValue(T v) {
        if (v == m_value) return;
        m_value = std::move(v);
        notify();
    }

private:
    T m_value;
};
