#pragma once
// The resource library page's measures: wide or not, the content's width,
// the grids' columns and row heights, the driver lists' columns.

#include <algorithm>
#include <cmath>

namespace ResPageRules {

// Wide only beside a side navigation and from 940 px.
inline bool wide(bool sideNav, double width) { return sideNav && width >= 940; }
inline int maxContentWidth(bool wide) { return wide ? 1120 : 840; }
inline int gridColumns(bool wide) { return wide ? 3 : 2; }
// The mod tiles' row height for the width inside the card.
inline double modRowHeight(double innerWidth, int columns) {
    return ((innerWidth - (columns - 1) * 10.0) / columns - 14) / 2 + 72;
}
inline constexpr int kModGap = 10;
inline constexpr int kToolGap = 8;
inline constexpr int kToolRowHeight = 104;
// One driver column per 260 px, one to four.
inline int driverColumns(double width) { return std::clamp(int(std::floor(width / 260)), 1, 4); }
inline double driverRowWidth(double width, int columns) { return (width - (columns - 1) * 24.0) / columns; }
// Room left under the content: the bottom tab bar's in the shell without a
// side navigation.
inline int bottomRoom(bool inShell, bool sideNav) { return inShell && !sideNav ? 110 : 30; }
// The extra right inset, dropped in automated test runs.
inline int rightInset(bool isTest) { return isTest ? 0 : 118; }

}  // namespace ResPageRules
