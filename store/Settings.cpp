#include "store/Settings.h"

#include "store/Convert.h"
#include "store/HiveKey.h"
#include "store/HiveLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace store {
namespace {

// A difference of two stored integers that leaves the int range cannot be a window size.
int Difference(std::int32_t high, std::int32_t low) {
    const std::int64_t difference = std::int64_t{high} - std::int64_t{low};
    if (difference < std::numeric_limits<int>::min() ||
        difference > std::numeric_limits<int>::max()) {
        throw StoreError("The stored window geometry is out of range");
    }
    return static_cast<int>(difference);
}

} // namespace

Geometry ReadGeometry(const Registry& reg) {
    try {
        Geometry g{};
        g.top = reg.ReadInteger(hivelayout::kTop);
        g.height = Difference(reg.ReadInteger(hivelayout::kBottom), g.top);
        g.left = reg.ReadInteger(hivelayout::kLeft);
        g.width = Difference(reg.ReadInteger(hivelayout::kRight), g.left);
        g.listWidth = reg.ReadInteger(hivelayout::kListWidth);
        return g;
    } catch (const StoreError&) {
        return {hivelayout::kDefaultTop, hivelayout::kDefaultLeft, hivelayout::kDefaultWidth,
                hivelayout::kDefaultHeight, hivelayout::kDefaultListWidth};
    }
}

ViewOptions ReadViewOptions(const Registry& reg) {
    try {
        ViewOptions v;
        v.showList = reg.ReadBool(hivelayout::kShowList);
        v.wordWrap = reg.ReadBool(hivelayout::kWordWrap);
        v.showStatusBar = reg.ReadBool(hivelayout::kShowStatusBar);
        v.showNavBar = reg.ReadBool(hivelayout::kShowNavBar);
        v.showSubject = reg.ReadBool(hivelayout::kShowSubject);
        return v;
    } catch (const StoreError&) {
        return ViewOptions{};
    }
}

FontValues ReadFontValues(const Registry& reg, std::string_view prefix, const FontValues& base,
                          int& applied) {
    const hivelayout::FontValueNames names = hivelayout::FontValues(prefix);
    FontValues font = base;
    applied = 0;
    try {
        // An empty face name leaves the face as it was.
        if (std::string face = reg.ReadString(names.face); !face.empty()) {
            font.face = std::move(face);
        }
        ++applied;
        font.color = static_cast<std::uint32_t>(reg.ReadInteger(names.color));
        ++applied;
        font.size = reg.ReadInteger(names.size);
        ++applied;
        // Styles are only ever added to the base font, never taken away.
        font.bold = reg.ReadBool(names.bold) || font.bold;
        ++applied;
        font.italic = reg.ReadBool(names.italic) || font.italic;
        ++applied;
        font.underline = reg.ReadBool(names.underlined) || font.underline;
        ++applied;
        font.strikeout = reg.ReadBool(names.strikeout) || font.strikeout;
        ++applied;
    } catch (const StoreError&) {
        // The group ends silently at the first value that cannot be read.
    }
    return font;
}

void WriteFontValues(Registry& reg, std::string_view prefix, const FontValues& font) {
    const hivelayout::FontValueNames names = hivelayout::FontValues(prefix);
    reg.WriteString(names.face, font.face);
    reg.WriteInteger(names.color, static_cast<std::int32_t>(font.color));
    reg.WriteInteger(names.size, font.size);
    reg.WriteBool(names.bold, font.bold);
    reg.WriteBool(names.italic, font.italic);
    reg.WriteBool(names.underlined, font.underline);
    reg.WriteBool(names.strikeout, font.strikeout);
}

int RowHeightForFontHeight(int fontHeight) {
    if (fontHeight > 0) {
        return fontHeight;
    }
    // height * -1.5 truncated toward zero, in integers so that no rounding of 1.5 creeps in.
    const std::int64_t rows = -std::int64_t{fontHeight} * 3 / 2;
    return static_cast<int>(std::min<std::int64_t>(rows, std::numeric_limits<int>::max()));
}

int FontHeightForPoints(double points, double dpi) {
    const double exact = points * dpi / 72.0;
    if (!std::isfinite(exact)) {
        return 0;
    }
    // Keeps a nonsensical size from overflowing the conversion.
    constexpr double kLargest = 1 << 20;
    const double pixels = std::clamp(exact, -kLargest, kLargest);
    // Rounded half away from zero, as std::round does, without the maths library, whose pages
    // a start would otherwise bring in for this alone.
    const auto whole = static_cast<int>(pixels);
    const double rest = pixels - whole;
    return -(rest >= 0.5 ? whole + 1 : rest <= -0.5 ? whole - 1 : whole);
}

std::optional<std::int32_t> ChooseStartNote(const Registry& reg, const NoteList& list) {
    if (list.Count() == 0) {
        return std::nullopt;
    }
    try {
        const std::int32_t last = StrToInt(reg.ReadString(hivelayout::kLast));
        if (list.SlotOf(last) >= 0) {
            return last;
        }
    } catch (const StoreError&) {
        // An unreadable or non-numeric Last shows the first note.
    }
    return list.FNoteIds[0];
}

namespace {

// Where a window starts plus its size, in the stored integers' own 32-bit arithmetic: a start
// that a hand-edited hive put near the end of the range (kept as it is where the compositor
// places the window) gives an edge that the next start refuses with the whole group.
std::int32_t Edge(int start, int size) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(start) +
                                     static_cast<std::uint32_t>(size));
}

} // namespace

void WriteExitValues(Registry& reg, const ExitValues& values) {
    reg.WriteString(hivelayout::kLast, std::to_string(values.last));
    reg.WriteInteger(hivelayout::kTop, values.top);
    reg.WriteInteger(hivelayout::kBottom, Edge(values.top, values.height));
    reg.WriteInteger(hivelayout::kLeft, values.left);
    reg.WriteInteger(hivelayout::kRight, Edge(values.left, values.width));
    reg.WriteInteger(hivelayout::kListWidth, values.listWidth);
    reg.WriteBool(hivelayout::kShowList, values.view.showList);
    reg.WriteBool(hivelayout::kWordWrap, values.view.wordWrap);
    reg.WriteBool(hivelayout::kShowStatusBar, values.view.showStatusBar);
    reg.WriteBool(hivelayout::kShowNavBar, values.view.showNavBar);
    reg.WriteBool(hivelayout::kShowSubject, values.view.showSubject);
}

WindowRect RectToSave(const WindowRect& stored, const WindowRect& applied, const WindowRect& now) {
    const auto near = [](int a, int b) { return std::llabs(static_cast<long long>(a) - b) <= 1; };
    const bool kept = near(now.left, applied.left) && near(now.top, applied.top) &&
                      near(now.width, applied.width) && near(now.height, applied.height);
    return kept ? stored : now;
}

WindowRect FitToArea(const WindowRect& wanted, const WindowRect& area, int frameWidth,
                     int frameHeight) {
    if (area.width <= 0 || area.height <= 0 ||
        (wanted.width + frameWidth <= area.width && wanted.height + frameHeight <= area.height)) {
        return wanted;
    }
    WindowRect fitted = wanted;
    fitted.width = std::min(wanted.width, area.width - frameWidth);
    fitted.height = std::min(wanted.height, area.height - frameHeight);
    const int right = area.left + area.width - (fitted.width + frameWidth);
    const int bottom = area.top + area.height - (fitted.height + frameHeight);
    fitted.left = std::max(area.left, std::min(wanted.left, right));
    fitted.top = std::max(area.top, std::min(wanted.top, bottom));
    return fitted;
}

namespace {

// The frame of a window wanting `rect`, in 64-bit edges that no stored integers overflow.
struct Box {
    std::int64_t left, top, right, bottom;
};

Box FrameBox(const WindowRect& rect, int frameWidth, int frameHeight) {
    return {rect.left, rect.top, std::int64_t{rect.left} + rect.width + frameWidth,
            std::int64_t{rect.top} + rect.height + frameHeight};
}

Box AreaBox(const WindowRect& area) {
    return {area.left, area.top, std::int64_t{area.left} + area.width,
            std::int64_t{area.top} + area.height};
}

std::int64_t Overlap(const Box& a, const Box& b) {
    const std::int64_t width = std::min(a.right, b.right) - std::max(a.left, b.left);
    const std::int64_t height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return width > 0 && height > 0 ? width * height : 0;
}

// How far apart two boxes are, squared; 0 where they touch or overlap.
double Distance(const Box& a, const Box& b) {
    const double dx =
        static_cast<double>(std::max<std::int64_t>({0, b.left - a.right, a.left - b.right}));
    const double dy =
        static_cast<double>(std::max<std::int64_t>({0, b.top - a.bottom, a.top - b.bottom}));
    return dx * dx + dy * dy;
}

} // namespace

WindowRect FitToScreens(const WindowRect& wanted, const std::vector<WindowRect>& areas,
                        int frameWidth, int frameHeight) {
    const Box frame = FrameBox(wanted, frameWidth, frameHeight);
    const WindowRect* home = nullptr;
    std::int64_t homeOverlap = 0, onAreas = 0;
    double homeDistance = 0;
    for (const WindowRect& area : areas) {
        if (area.width <= 0 || area.height <= 0) {
            continue;
        }
        const std::int64_t overlap = Overlap(frame, AreaBox(area));
        const double distance = Distance(frame, AreaBox(area));
        onAreas += overlap;
        if (!home || overlap > homeOverlap || (homeOverlap == 0 && distance < homeDistance)) {
            home = &area;
            homeOverlap = overlap;
            homeDistance = distance;
        }
    }
    if (!home) {
        return wanted;
    }
    WindowRect fitted = FitToArea(wanted, *home, frameWidth, frameHeight);
    if (!(fitted == wanted)) {
        return fitted;
    }
    const std::int64_t size = (frame.right - frame.left) * (frame.bottom - frame.top);
    if (2 * onAreas >= size) {
        return wanted;
    }
    // It fits the area: moved in just far enough to lie whole on it.
    const Box area = AreaBox(*home);
    const auto into = [](std::int64_t start, std::int64_t length, std::int64_t low,
                         std::int64_t high) {
        return static_cast<int>(std::clamp(start, low, high - length));
    };
    fitted.left = into(wanted.left, frame.right - frame.left, area.left, area.right);
    fitted.top = into(wanted.top, frame.bottom - frame.top, area.top, area.bottom);
    return fitted;
}

void SetAutorun(Registry& reg, std::string_view exePath, bool on) {
    const HiveKey run(reg, hivelayout::kRunKey);
    if (on) {
        // Quoted, so that a path with blanks still starts this very file.
        run->WriteString(hivelayout::kRunValue, "\"" + std::string(exePath) + "\"");
    } else {
        run->DeleteValue(hivelayout::kRunValue);
    }
}

NotesEncoding ReadNotesEncoding(const Registry& reg) {
    try {
        if (reg.ReadString(hivelayout::kNotesEncoding) == hivelayout::kNotesEncodingUtf8) {
            return NotesEncoding::Utf8;
        }
    } catch (const StoreError&) {
        // Unreadable: as a profile that never chose.
    }
    return NotesEncoding::Windows1252;
}

void WriteNotesEncoding(Registry& reg, NotesEncoding encoding) {
    reg.WriteString(hivelayout::kNotesEncoding, encoding == NotesEncoding::Utf8
                                                    ? hivelayout::kNotesEncodingUtf8
                                                    : hivelayout::kNotesEncodingWindows1252);
}

DelayCheck CheckSaveDelay(std::string_view text) {
    std::int32_t delay = 0;
    try {
        delay = StrToInt(text);
    } catch (const ConversionError&) {
        return DelayCheck::NotANumber;
    }
    return (delay >= hivelayout::kMinSaveDelai && delay <= hivelayout::kMaxSaveDelai)
               ? DelayCheck::Ok
               : DelayCheck::OutOfRange;
}

} // namespace store
