#include "panel/status_line.h"

#include <algorithm>
#include <optional>

namespace panel {

namespace {

constexpr std::string_view kEllipsis = "…";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// The report's words with one blank between them: line breaks and runs of blanks are where a line
/// may break, nothing more.
std::string words(std::string_view report) {
    std::string joined;
    for (std::size_t i = 0; i < report.size();) {
        while (i < report.size() && isBlank(report[i])) ++i;
        const std::size_t begin = i;
        while (i < report.size() && !isBlank(report[i])) ++i;
        if (i == begin) break;
        if (!joined.empty()) joined += ' ';
        joined.append(report.substr(begin, i - begin));
    }
    return joined;
}

/// The byte after the character that starts at `at`: a line never splits a character's bytes.
std::size_t nextCharacter(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 1;
    return std::min(text.size(), at + length);
}

/// The end of the longest run of whole characters from `begin` (before `end`) for which `fits` holds;
/// at least one character, so that a line too narrow for any still moves on.
template <typename Fits>
std::size_t longestFitting(std::string_view text, std::size_t begin, std::size_t end, Fits fits) {
    std::size_t good = nextCharacter(text, begin);
    for (std::size_t next = good; next < end;) {
        next = nextCharacter(text, next);
        if (!fits(text.substr(begin, next - begin))) break;
        good = next;
    }
    return good;
}

}  // namespace

StatusLayout layOutStatus(std::string_view report, int width, const TextWidth& measure, int maxLines) {
    const std::string text = words(report);
    const std::string_view all = text;
    auto fits = [&](std::string_view piece) { return measure(piece) <= width; };

    // Greedy lines as [begin, end) of `text`, one more than the strip holds at most.
    struct Span {
        std::size_t begin, end;
    };
    std::vector<Span> spans;
    const std::size_t wanted = static_cast<std::size_t>(std::max(1, maxLines));
    std::optional<Span> line;
    for (std::size_t at = 0; at < all.size() && spans.size() <= wanted;) {
        if (all[at] == ' ') {  // after a word broken at its very end
            ++at;
            continue;
        }
        const std::size_t wordEnd = std::min(all.size(), all.find(' ', at));
        const std::size_t begin = line ? line->begin : at;
        if (fits(all.substr(begin, wordEnd - begin))) {
            line = Span{begin, wordEnd};
            at = wordEnd + 1;
            continue;
        }
        if (line) {
            spans.push_back(*line);
            line.reset();
            continue;  // the word again, at the start of a line of its own
        }
        // A word wider than a whole line: as much of it as fits, the rest on the next line.
        const std::size_t cut = longestFitting(all, at, wordEnd, fits);
        spans.push_back({at, cut});
        at = cut;
    }
    if (line) spans.push_back(*line);

    StatusLayout layout;
    for (std::size_t i = 0; i < std::min(spans.size(), wanted); ++i) {
        layout.lines.emplace_back(all.substr(spans[i].begin, spans[i].end - spans[i].begin));
    }
    if (spans.size() <= wanted) return layout;

    // Too long: the last line shown runs on into the rest of the report, cut where "…" still fits.
    layout.cut = true;
    const std::string_view rest = all.substr(spans[wanted - 1].begin);
    auto shownWith = [&](std::size_t end) {
        std::string_view kept = rest.substr(0, end);
        while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
        return std::string(kept) + std::string(kEllipsis);
    };
    std::size_t end = 0;
    if (fits(shownWith(nextCharacter(rest, 0)))) {
        end = longestFitting(rest, 0, rest.size(),
                             [&](std::string_view piece) { return fits(shownWith(piece.size())); });
    }
    layout.lines.back() = shownWith(end);
    return layout;
}

}  // namespace panel
