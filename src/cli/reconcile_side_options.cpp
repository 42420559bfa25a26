/*
 * Turns the per-side command-line options and the paths after --with into the settings that
 * describe one side of a reconcile. addSideOptions registers the same five options for a given
 * side name, and their callbacks write straight into that side's SideOptions, passing the type and
 * encoding texts through the two local parsers. A callback that refuses a value returns a message
 * starting with the option's full name. takeRightPaths works on the raw argument list instead,
 * splitting it into the right side's paths and the rest, while parseSeconds is a separate reader
 * for lengths of time.
 */
#include "cli/reconcile_side_options.h"

#include <cmath>

#include "detect/catalogue_match.h"

namespace tallyscope {
namespace {

using OptionError = std::optional<std::string>;

OptionError parseType(const std::string& text, SideOptions& side) {
    side.type = text;
    // Clearing first makes a repeated option replace the earlier list instead of adding to it.
    side.source.entries.clear();
    side.source.kind = SideKind::Auto;
    if (text == "auto") {
        return std::nullopt;
    }
    if (text == "table") {
        side.source.kind = SideKind::Table;
        return std::nullopt;
    }
    side.source.kind = SideKind::Records;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string item(rest.substr(0, comma));
        // Without a comma the item is the whole remainder and the loop ends. "0,8" gives "0" with
        // "8" left over, then "8" with nothing left.
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const auto matches = matchCatalogueEntries(item);
        // An item must match exactly one catalogue entry; none and several are both refused, with
        // different wording.
        if (matches.size() != 1) {
            return "record file type '" + item + "' " +
                   (matches.empty() ? "is unknown" : "is not one type") +
                   " (see 'tallyscope-cli types'; or auto, table)";
        }
        side.source.entries.push_back(matches.front()->index);
    }
    return std::nullopt;
}

OptionError parseEncoding(const std::string& v, SideOptions& side) {
    if (v == "auto") {
        side.source.table.encoding = TableEncoding::Auto;
    } else if (v == "utf-8" || v == "utf8") {
        side.source.table.encoding = TableEncoding::Utf8;
    } else if (v == "gbk") {
        side.source.table.encoding = TableEncoding::Gbk;
    } else {
        return std::string("takes auto, utf-8 or gbk");
    }
    return std::nullopt;
}

}  // namespace

// "5", "5s", "2m", "1h", "0.5s"; a sign when `signedValue`. Seconds.
std::optional<double> parseSeconds(std::string_view text, bool signedValue) {
    double scale = 1;
    // "ms" is tested before "s" because "5ms" ends in both. The unit is cut off and only the scale
    // is kept: "2m" and "2min" both become 2 with scale 60, so 120 seconds, and no unit means
    // seconds.
    if (text.ends_with("ms")) {
        scale = 0.001;
        text.remove_suffix(2);
    } else if (text.ends_with('s')) {
        text.remove_suffix(1);
    } else if (text.ends_with("min") || text.ends_with('m')) {
        scale = 60;
        text.remove_suffix(text.ends_with("min") ? 3 : 1);
    } else if (text.ends_with('h')) {
        scale = 3600;
        text.remove_suffix(1);
    }
    if (!signedValue && (text.starts_with('-') || text.starts_with('+'))) {
        return std::nullopt;
    }
    const auto value = parseDecimal(text);
    // The limit applies to the scaled value, so "300000h" is refused: 300000 * 3600 is 1.08e9.
    if (!value || !std::isfinite(*value) || std::abs(*value * scale) > 1e9) {
        return std::nullopt;
    }
    return *value * scale;
}

void addSideOptions(CommandLine& line, const std::string& name, SideOptions& side) {
    const std::string what = "the " + name + " side's ";
    // The callbacks hold `side` by reference, so it must outlive the parsing of `line`; `name` is
    // copied into each one and may be a temporary.
    side.source.table.mapOption = "--" + name + "-map";
    line.add({0, name + "-type", "T",
              "auto (default): tables by their extension, the types of record files\n"
              "detected; table; or record file types, a list such as 0,8,13",
              [&side, name](const std::string& v) -> OptionError {
                  if (auto error = parseType(v, side)) {
                      return "--" + name + "-type: " + *error;
                  }
                  return std::nullopt;
              }});
    line.add({0, name + "-map", "MAP",
              "which table column is which: start=Call Time,duration=Secs,\n"
              "calling=A,called=B (roles start, end, duration, calling, called, fee)",
              [&side, name](const std::string& v) -> OptionError {
                  // setMap reports a bad map by throwing; the text is turned into an ordinary
                  // option error here so that the exception does not leave the callback.
                  try {
                      side.source.table.setMap(v);
                  } catch (const std::invalid_argument& error) {
                      return "--" + name + "-map: " + error.what();
                  }
                  return std::nullopt;
              }});
    line.add({0, name + "-time-format", "FORMAT",
              what + "table times, strftime-style (%Y-%m-%d %H:%M:%S);\n"
                     "default: ISO 8601, YYYY-MM-DD HH:MM:SS or YYYYMMDDHHMMSS",
              [&side, name](const std::string& v) -> OptionError {
                  try {
                      side.source.table.timeFormat = TimeFormat(v);
                  } catch (const std::invalid_argument& error) {
                      return "--" + name + "-time-format: " + error.what();
                  }
                  return std::nullopt;
              }});
    line.add({0, name + "-duration-unit", "UNIT",
              what + "table durations in s (default), ms or min;\nH:MM:SS always reads",
              [&side, name](const std::string& v) -> OptionError {
                  const auto unit = parseDurationUnit(v);
                  if (!unit) {
                      return "--" + name + "-duration-unit takes s, ms or min";
                  }
                  side.source.table.durationUnit = *unit;
                  return std::nullopt;
              }});
    line.add({0, name + "-encoding", "E",
              what + "CSV text: auto (default: UTF-8 unless it is not),\nutf-8 or gbk",
              [&side, name](const std::string& v) -> OptionError {
                  if (auto error = parseEncoding(v, side)) {
                      return "--" + name + "-encoding " + *error;
                  }
                  return std::nullopt;
              }});
}

// The paths after --with, up to the next option, are the right side's.
std::vector<std::string> takeRightPaths(std::vector<std::string>& args) {
    // For "a --with b c --quiet d", `right` becomes b, c and `rest` becomes a, --quiet, d: an
    // option closes the right side's run, and later paths stay in `args`.
    std::vector<std::string> right, rest;
    bool inRight = false;
    bool afterDashes = false;
    for (const std::string& arg : args) {
        if (!afterDashes && arg == "--") {
            // The "--" itself stays in `args` for the later parse. `inRight` is left as it was, so
            // paths after the dashes still go to the side that was open.
            afterDashes = true;
            rest.push_back(arg);
            continue;
        }
        if (!afterDashes && (arg == "--with" || arg == "-w")) {
            inRight = true;
            continue;
        }
        if (!afterDashes && arg.starts_with("--with=")) {
            // 7 is the length of "--with=". The run stays open, so further paths may follow this
            // form too.
            right.push_back(arg.substr(7));
            inRight = true;
            continue;
        }
        // A lone "-" and an empty argument count as paths, and after "--" so does anything that
        // starts with a dash.
        if (inRight && (afterDashes || arg.empty() || arg[0] != '-' || arg == "-")) {
            right.push_back(arg);
            continue;
        }
        inRight = false;
        rest.push_back(arg);
    }
    args = std::move(rest);
    return right;
}

}  // namespace tallyscope
