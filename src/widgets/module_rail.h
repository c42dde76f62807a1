#pragma once
// ModuleRail: the floating glass side rail of a module page on wide
// layouts: back button, title and today's date line, the module's items,
// the assistant entry and a footer line. Its texts come from the module's
// own text-style maker, so each module keeps its type face.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "theme/text_style.h"

class Pressable;

struct ModuleRailItem {
    QString id;
    QString label;
    QString svg;  // stroke icon path elements
};

class ModuleRail : public QWidget {
    Q_OBJECT
public:
    using TextStyleMaker = std::function<TovraTextStyle(const QWidget* w, double size, int weight, const QColor& color)>;
    ModuleRail(const QString& title, const QList<ModuleRailItem>& items, const QString& selectedId, const QString& footer,
               std::optional<QColor> selectedColor, TextStyleMaker textStyle, QWidget* parent = nullptr);

    void setSelectedId(const QString& id);
    void setTitle(const QString& title);
    QString title() const;
    QString selectedId() const { return m_selected; }
    Pressable* item(const QString& id) const;
    Pressable* backButton() const { return m_back; }
    Pressable* assistantEntry() const { return m_assistant; }
    // "12 月 14 日 · 周一"
    static QString dateLine(const QDate& date);
    static constexpr int kWidth = 194;
    // The floating frame's padding around the panel.
    static constexpr int kFrameLeft = 12;

signals:
    void selected(const QString& id);
    void back();
    void assistantRequested();

private:
    QString m_selected;
    QList<class ModuleRailButton*> m_items;
    Pressable* m_back = nullptr;
    Pressable* m_assistant = nullptr;
    QWidget* m_title = nullptr;
};
