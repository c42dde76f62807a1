#pragma once
// Ways into features that other screens open by name (the Me sidebar, the
// daily sign, the weather, the pomodoro panel, the lantern riddles, the
// appreciation card). Each feature installs its opener when it is built;
// until then the entry shows a stand-in page (widgets/stand_in.h), so a search
// result or a shortcut always lands somewhere.

#include <QDateTime>
#include <functional>

class QWidget;

// lanternWelcome is the home page's once-a-day greeting: without an opener
// it does nothing.
enum class FeatureEntry { meSidebar, fortune, weather, pomodoro, lantern, lanternWelcome, appreciation, moodSheet };

using FeatureOpener = std::function<void(QWidget* context)>;
void setFeatureOpener(FeatureEntry entry, FeatureOpener opener);
void openFeature(FeatureEntry entry, QWidget* context);

// The mood records of the day of `time` (the planner's mood detail).
using MoodDetailOpener = std::function<void(QWidget* context, const QDateTime& time)>;
void setMoodDetailOpener(MoodDetailOpener opener);
void openMoodDetail(QWidget* context, const QDateTime& time);
