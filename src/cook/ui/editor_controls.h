#pragma once
// The recipe editor's small controls and pickers: the choice chip that fills
// with ink when chosen (cuisines, dish types, servings, units, visibility,
// library names), the value box with a chevron (times, servings, unit), the
// four step chips, and the sheets that pick minutes on a wheel, servings and
// a unit. Colours are read from the palette at paint time.

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

#include "widgets/pressable.h"

class MotionValue;

// A pill (or rounded box) with a title and an optional subtitle; chosen, it
// is filled with ink and its text turns to the background colour, blending
// over blendMs. A check mark before the title while chosen when asked.
class CookChoiceChip : public Pressable {
    Q_OBJECT
public:
    struct Look {
        double size = 12;
        double subSize = 9;
        int weight = 500;
        int chosenWeight = 500;
        double height = 34;
        double minWidth = 0;
        double padH = 14;
        double radius = -1;  // -1: stadium
        int blendMs = 140;
        bool checkWhenChosen = false;
        QString icon;  // stroke paths of 15 before the title; empty for none
    };
    CookChoiceChip(const QString& title, const QString& subtitle, Look look, QWidget* parent = nullptr);
    void setChosen(bool on);
    bool chosen() const { return m_chosen; }
    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override;

private:
    QString m_title, m_subtitle;
    Look m_look;
    bool m_chosen = false;
    MotionValue* m_on;
};

// A box in surface2 with a small caption over a value and a down chevron (the
// time buttons, the servings box, the unit pill).
class CookValueBox : public Pressable {
    Q_OBJECT
public:
    CookValueBox(const QString& caption, int height, QWidget* parent = nullptr);
    // accent: the value in accent ink (a set time), else soft ink.
    void setValue(const QString& value, bool accent);
    QString value() const { return m_value; }
    QString caption() const { return m_caption; }
    void setCentered(bool on) { m_centered = on; update(); }
    QSize sizeHint() const override;

protected:
    void paintContent(QPainter& p) override;
    double surfaceRadius() const override;

private:
    QString m_caption, m_value;
    bool m_accent = false;
    bool m_centered = false;
    int m_height;
};

// The four step chips in one rounded bar; chips before the current one show
// a tick on mint. Tapping one asks for its step.
class CookStepChips : public QWidget {
    Q_OBJECT
public:
    explicit CookStepChips(int step, QWidget* parent = nullptr);
    void setStep(int step);
    int step() const { return m_step; }
    Pressable* chip(int n) const;  // 1..4

signals:
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    int m_step;
    QList<Pressable*> m_chips;
};

// The minutes wheel ("不设置", "1 分钟" … "max 分钟"): the chosen minutes, or
// none when cancelled.
QCoro::Task<std::optional<int>> showCookMinutesSheet(QWidget* context, QString title, int current, int max);
// "几人份": twelve buttons, the current one filled.
QCoro::Task<std::optional<int>> showCookServingsSheet(QWidget* context, int current);
// "选择单位": the units in picker order and "不用单位" (the empty unit).
QCoro::Task<std::optional<QString>> showCookUnitSheet(QWidget* context, QString current);
