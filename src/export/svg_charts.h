// Charts drawn as inline SVG, for pages that must open anywhere without a script.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

struct ChartSeries {
    std::string name;
    std::string color;  // a CSS colour
    std::vector<double> values;
};

// Bars side by side per label, with a value axis and a legend.
std::string svgBarChart(const std::vector<std::string>& labels,
                        const std::vector<ChartSeries>& series, std::string_view title);

// A line over the labels; `mark` (an index) is circled and named with `markText`.
std::string svgLineChart(const std::vector<std::string>& labels, const ChartSeries& series,
                         std::string_view title, std::optional<std::size_t> mark,
                         std::string_view markText);

// Text made safe inside HTML and SVG.
void appendHtmlText(std::string& out, std::string_view text);

}  // namespace tallyscope
