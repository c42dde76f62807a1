/*
 * Holds the constant palette table and derives colours from it. identityOf scans the table and
 * ends at fallbackIdentity; both live in function-local statics, so the references handed out stay
 * valid while the program runs. primaryInk and onDark blend through gameColorLerp, whereas
 * onPrimary picks one of two fixed inks.
 */
#include "games/game_identity.h"

#include <algorithm>
#include <array>

#include "theme/color_math.h"

namespace {

const std::array<GameIdentity, 14>& table() {
    // Values follow the field order of GameIdentity: key, title, tag, primary, deep, soft, ink,
    // accent. Swapping two colour fields there would still compile and give wrong colours. A new
    // row also needs the array size raised in both places.
    static const std::array<GameIdentity, 14> rows = {{
        {"g2048", "2048", "数字", 0xFFE08A2E, 0xFFA96417, 0xFFF8E3C4, 0xFF4A2C0D, std::nullopt},
        {"gmem", "记忆卡牌", "记忆", 0xFFA9744B, 0xFF7B4E2C, 0xFFEDDFCB, 0xFF3D2817, std::nullopt},
        {"gsudoku", "数独", "逻辑", 0xFF4C6FA8, 0xFF2E4A7C, 0xFFDCE4F4, 0xFF1B2B47, std::nullopt},
        {"gnono", "数织", "像素", 0xFF4C8A68, 0xFF2C6547, 0xFFDAEBE0, 0xFF1A3A2A, std::nullopt},
        {"gslide", "数字华容道", "滑块", 0xFF996747, 0xFF6B4227, 0xFFEAD6C7, 0xFF3A2314, std::nullopt},
        {"gsnake", "贪吃蛇", "街机", 0xFF3E9E5B, 0xFF1F6E3A, 0xFFD6EEDB, 0xFF143C22, std::nullopt},
        {"gsheep", "羊了个羊", "消除", 0xFF85AC5C, 0xFF587C38, 0xFFE7F0DA, 0xFF2C3D1E, std::nullopt},
        {"gjump", "跳一跳", "节奏", 0xFFCD6849, 0xFF96422A, 0xFFF6DCCF, 0xFF471F13, std::nullopt},
        {"gpeng", "淘气小球", "物理", 0xFFE1873B, 0xFFAC5C1C, 0xFFF9E2C8, 0xFF4A290E, std::nullopt},
        {"gbrake", "dazo", "速度", 0xFFBE4A33, 0xFF8A2D1D, 0xFFF3D6CC, 0xFF401510, std::nullopt},
        {"gidiom", "成语接龙", "文字", 0xFFB4443C, 0xFF822A26, 0xFFF0D6D0, 0xFF3B1714, std::nullopt},
        {"gfeihua", "飞花令", "诗词", 0xFF3D7B77, 0xFF235653, 0xFFD6E9E6, 0xFF132E2C, std::nullopt},
        {"gliquid", "咕噜果冻", "果冻", 0xFF5FBE9C, 0xFF368A6C, 0xFFE0F3EA, 0xFF1C4636, 0xFFF0A8BC},
        {"gridezidaru", "铃渡", "音游", 0xFF2F6A62, 0xFF123E3B, 0xFFD3E7E1, 0xFF0C2321, 0xFFE3B878},
    }};
    return rows;
}

// QRgb is laid out as 0xAARRGGBB, so shift 24 reads alpha, 16 red, 8 green and 0 blue.
double channel(QRgb c, int shift) { return double((c >> shift) & 0xFF) / 255.0; }

}  // namespace

QColor gameColorLerp(QRgb a, QRgb b, double t) {
    auto mix = [&](int shift) {
        const double x = channel(a, shift), y = channel(b, shift);
        return std::clamp(x + (y - x) * t, 0.0, 1.0);
    };
    return QColor::fromRgbF(float(mix(16)), float(mix(8)), float(mix(0)), float(mix(24)));
}

// For g2048 the red channel goes from 224 to 224 + (26 - 224) * 0.35 = 154.7 out of 255.
QColor GameIdentity::primaryInk() const { return gameColorLerp(primary, 0xFF1A1410, 0.35); }

QColor GameIdentity::onPrimary() const {
    // A primary with luminance above 0.55 takes the dark ink, the rest the near-white one.
    return ColorMath::luminance(QColor::fromRgba(primary)) > 0.55 ? QColor::fromRgba(0xFF23211C)
                                                                   : QColor::fromRgba(0xFFFFFDF8);
}

QColor GameIdentity::onDark() const { return gameColorLerp(primary, 0xFFFFFFFF, 0.18); }

std::span<const GameIdentity> gameIdentities() { return table(); }

const GameIdentity& fallbackIdentity() {
    static const GameIdentity f{"missing", "游戏", "休闲", 0xFF9A9184, 0xFF6E675C, 0xFFEDE8DC, 0xFF3A362E, std::nullopt};
    return f;
}

const GameIdentity& identityOf(const QString& key) {
    for (const GameIdentity& row : table())
        if (row.key == key) return row;
    return fallbackIdentity();
}
