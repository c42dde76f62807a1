/*
 * Hands shares and saves to one process-wide sheet, which the installed maker builds on first use
 * and which is kept from then on.
 */
#include "services/share_sheet.h"

namespace {
struct ShareSheetSlot {
    std::unique_ptr<ShareSheet> sheet;
    std::function<std::unique_ptr<ShareSheet>()> make;
};
ShareSheetSlot& shareSheetSlot() {
    static ShareSheetSlot s;
    return s;
}
}  // namespace

void ShareSheet::setDefault(std::function<std::unique_ptr<ShareSheet>()> make) { shareSheetSlot().make = std::move(make); }

// A sheet put here wins over the maker; a null one lets the maker run again.
void ShareSheet::setForTests(std::unique_ptr<ShareSheet> sheet) { shareSheetSlot().sheet = std::move(sheet); }

QCoro::Task<> ShareSheet::present(ShareRequest request) {
    ShareSheetSlot& s = shareSheetSlot();
    if (!s.sheet && s.make) s.sheet = s.make();
    if (!s.sheet) throw ShareFailed("no share sheet");
    co_await s.sheet->share(std::move(request));
}

QCoro::Task<std::optional<QString>> ShareSheet::save(ShareFile) {
    throw ShareFailed("no save dialog");
    // Not reached, but it makes this function a coroutine, so the error arrives when the task is
    // awaited.
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ShareSheet::saveFile(ShareFile file) {
    ShareSheetSlot& s = shareSheetSlot();
    if (!s.sheet && s.make) s.sheet = s.make();
    if (!s.sheet) throw ShareFailed("no share sheet");
    co_return co_await s.sheet->save(std::move(file));
}
