/*
 * Builds each chart as one string of SVG text in a fixed 680 by 240 viewBox. Both chart functions
 * take the axis top from topOf, split the plot's width into one slot per label, and call
 * appendFrame, which opens the svg element and leaves it open for their own shapes and the closing
 * tag. Bars, points and labels line up because all are placed with the same top and slot.
 */
#include "export/svg_charts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tallyscope {
namespace {

constexpr double kWidth = 680;
constexpr double kHeight = 240;
constexpr double kLeft = 56, kRight = 12, kTop = 28, kBottom = 40;
constexpr std::size_t kMostLabels = 12;

std::string number(double value, int decimals = 1) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// A round step for about five grid lines up to `top`.
double gridStep(double top) {
    // log10 has no finite result for zero, and the loop in appendFrame needs a step above zero to
    // advance.
    if (top <= 0) {
        return 1;
    }
    const double raw = top / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // Takes the smallest round factor that covers a fifth of `top`. For 230, raw is 46 and power
    // 10, so 5 * 10 gives a step of 50.
    for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    return 10 * power;
}

std::string valueLabel(double value) {
    return std::abs(value - std::round(value)) < 1e-9 ? number(value, 0) : number(value, 2);
}

// The frame: title, grid lines with their values, labels along the bottom (thinned out).
void appendFrame(std::string& svg, std::string_view title, double top,
                 const std::vector<std::string>& labels, double slot) {
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + number(kWidth, 0) + " " +
           number(kHeight, 0) + "\" role=\"img\" class=\"chart\"><title>";
    appendHtmlText(svg, title);
    svg += "</title><text x=\"" + number(kLeft, 0) + "\" y=\"16\" class=\"chart-title\">";
    appendHtmlText(svg, title);
    svg += "</text>";
    const double plotHeight = kHeight - kTop - kBottom;
    const double step = gridStep(top);
    // The extra half step keeps the last line when repeated addition overshoots slightly. SVG's y
    // grows downwards, so 0 lies at 200 and `top` at 28; `top` divides here and must be above
    // zero.
    for (double value = 0; value <= top + step / 2; value += step) {
        const double y = kTop + plotHeight - value / top * plotHeight;
        svg += "<line x1=\"" + number(kLeft) + "\" x2=\"" + number(kWidth - kRight) + "\" y1=\"" +
               number(y) + "\" y2=\"" + number(y) + "\" class=\"grid\"/>";
        svg += "<text x=\"" + number(kLeft - 4) + "\" y=\"" + number(y + 4) +
               "\" text-anchor=\"end\" class=\"axis\">" + valueLabel(value) + "</text>";
    }
    // As many labels as fit at about 6 units a character.
    std::size_t longest = 1;
    for (const std::string& label : labels) {
        longest = std::max(longest, label.size());
    }
    // The floor of 2 keeps `most`, a divisor below, from being zero. With a longest label of 10
    // bytes, 612 / 72 gives 8 labels; 31 labels then need every = (31 + 7) / 8 = 4.
    const auto fitting = static_cast<std::size_t>(
        std::max(2.0, (kWidth - kLeft - kRight) / (6.0 * static_cast<double>(longest) + 12)));
    const std::size_t most = std::min(kMostLabels, fitting);
    const std::size_t every = std::max<std::size_t>(1, (labels.size() + most - 1) / most);
    for (std::size_t i = 0; i < labels.size(); i += every) {
        const double x = kLeft + slot * (static_cast<double>(i) + 0.5);
        svg += "<text x=\"" + number(x) + "\" y=\"" + number(kHeight - kBottom + 14) +
               "\" text-anchor=\"middle\" class=\"axis\">";
        appendHtmlText(svg, labels[i]);
        svg += "</text>";
    }
}

// Rounds the largest value up to whole grid steps: 230 has a step of 50 and gives 250. The result
// spans at most five steps, so gridStep picks the same step again in appendFrame. With no value
// above zero it is 1, since the charts divide by it.
double topOf(const std::vector<ChartSeries>& series) {
    double top = 0;
    for (const ChartSeries& one : series) {
        for (double value : one.values) {
            top = std::max(top, value);
        }
    }
    if (top <= 0) {
        return 1;
    }
    const double step = gridStep(top);
    return std::ceil(top / step) * step;
}

// Walks leftwards from the right edge and takes the series in reverse, so that they read in their
// given order. Widths are estimated at 7 units a byte: a last name of 5 bytes takes 8 + 35 + 16 =
// 59 and starts at 609.
void appendLegend(std::string& svg, const std::vector<ChartSeries>& series) {
    double x = kWidth - kRight;
    for (auto one = series.rbegin(); one != series.rend(); ++one) {
        x -= 8 + 7 * static_cast<double>(one->name.size()) + 16;
        svg += "<rect x=\"" + number(x) + "\" y=\"7\" width=\"10\" height=\"10\" fill=\"" +
               one->color + "\"/><text x=\"" + number(x + 14) + "\" y=\"16\" class=\"axis\">";
        appendHtmlText(svg, one->name);
        svg += "</text>";
    }
}

}  // namespace

void appendHtmlText(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            // Without the cast, bytes from 0x80 up, as in UTF-8 text, would be negative where char
            // is signed and turn into spaces.
            default:
                // Control characters have no place in a page; they show as a space.
                out.push_back(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
        }
    }
}

std::string svgBarChart(const std::vector<std::string>& labels,
                        const std::vector<ChartSeries>& series, std::string_view title) {
    std::string svg;
    const double top = topOf(series);
    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    const double slot = labels.empty() ? plotWidth : plotWidth / static_cast<double>(labels.size());
    appendFrame(svg, title, top, labels, slot);
    // The bars of a label share the middle 80% of its slot. With 4 labels and 2 series the slot is
    // 153 and a bar 61.2 wide, so the first label's bars start at 71.3 and 132.5.
    const double barWidth =
        slot * 0.8 / static_cast<double>(std::max<std::size_t>(1, series.size()));
    for (std::size_t s = 0; s < series.size(); ++s) {
        // A series shorter than the labels leaves gaps at the end; values past the last label are
        // not drawn, though topOf still counts them.
        for (std::size_t i = 0; i < labels.size() && i < series[s].values.size(); ++i) {
            const double value = series[s].values[i];
            const double height = value / top * plotHeight;
            const double x = kLeft + slot * static_cast<double>(i) + slot * 0.1 +
                             barWidth * static_cast<double>(s);
            svg += "<rect x=\"" + number(x, 2) + "\" y=\"" + number(kTop + plotHeight - height, 2) +
                   "\" width=\"" + number(barWidth, 2) + "\" height=\"" + number(height, 2) +
                   "\" fill=\"" + series[s].color + "\"><title>";
            appendHtmlText(svg, labels[i] + " " + series[s].name + ": " + valueLabel(value));
            svg += "</title></rect>";
        }
    }
    if (series.size() > 1) {
        appendLegend(svg, series);
    }
    svg += "</svg>";
    return svg;
}

std::string svgLineChart(const std::vector<std::string>& labels, const ChartSeries& series,
                         std::string_view title, std::optional<std::size_t> mark,
                         std::string_view markText) {
    std::string svg;
    const double top = topOf({series});
    const double plotWidth = kWidth - kLeft - kRight;
    const double plotHeight = kHeight - kTop - kBottom;
    const double slot = labels.empty() ? plotWidth : plotWidth / static_cast<double>(labels.size());
    appendFrame(svg, title, top, labels, slot);
    // Puts a point over the centre of its slot, where appendFrame centres the label. The index is
    // not checked here, so callers must keep it below values.size().
    const auto point = [&](std::size_t i) {
        return std::pair{kLeft + slot * (static_cast<double>(i) + 0.5),
                         kTop + plotHeight - series.values[i] / top * plotHeight};
    };
    svg += "<polyline fill=\"none\" stroke=\"" + series.color + "\" stroke-width=\"2\" points=\"";
    for (std::size_t i = 0; i < series.values.size() && i < labels.size(); ++i) {
        const auto [x, y] = point(i);
        svg += number(x, 2) + "," + number(y, 2) + " ";
    }
    svg += "\"/>";
    if (mark && *mark < series.values.size() && *mark < labels.size()) {
        const auto [x, y] = point(*mark);
        // The text stands to the left of a mark in the right half, so that it stays in view.
        const bool right = x > kWidth / 2;
        // The text sits 9 above the point but no higher than y = 38, clear of the title's baseline
        // at 16: a peak at y = 28 gets its text at 38, not at 19.
        svg += "<circle cx=\"" + number(x, 2) + "\" cy=\"" + number(y, 2) +
               "\" r=\"5\" class=\"peak\"/><text x=\"" + number(right ? x - 8 : x + 8, 2) +
               "\" y=\"" + number(std::max(y - 9, kTop + 10), 2) + "\" text-anchor=\"" +
               (right ? "end" : "start") + "\" class=\"peak-text\">";
        appendHtmlText(svg, markText);
        svg += "</text>";
    }
    svg += "</svg>";
    return svg;
}

}  // namespace tallyscope
