/*
 * Keeps the engine's UCI options as records in a fixed table. define_option parses one definition
 * line into a record, and option_id finds a record by exact name for set_option and get_value.
 * Types are small codes: 1 check, 2 spin, 3 combo, 4 button, 5 string, and 0 for an unknown type
 * word. A type 0 record is never printed and never takes a value. Values are kept as text, and a
 * spin is read as a number only while it is being set.
 */
#include "engine/options.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "util/text.h"

// An unknown word gives 0, which define_option does not store, so the record keeps type 0.
int stroptype_to_intoptype(const std::string& word) {
    if (word == "check") return 1;
    if (word == "spin") return 2;
    if (word == "combo") return 3;
    if (word == "button") return 4;
    if (word == "string") return 5;
    return 0;
}

void OptionRegistry::define_option(const std::string& definition) {
    if (count >= MAX_OPTIONS) return;
    std::string words[MAX_DEFINITION_WORDS];
    int n = strstream_to_str(definition, words, MAX_DEFINITION_WORDS);
    OptionRecord& r = records_[count++];
    r = OptionRecord{};
    r.definition = definition;
    // Every adjacent pair of words is tried as key and value, so each value is also tested as a
    // key on the next step; each var word adds one combo choice, and choices beyond MAX_COMBO_VARS
    // are dropped.
    for (int i = 1; i < n; ++i) {
        const std::string& key = words[i - 1];
        const std::string& val = words[i];
        if (key == "name") {
            // A name runs up to "type", so it may hold blanks ("Clear Hash").
            r.name = val;
            while (i + 1 < n && words[i + 1] != "type" && words[i + 1] != "XXXXXX") r.name += " " + words[++i];
        } else if (key == "type") {
            int t = stroptype_to_intoptype(val);
            if (t != 0) r.type = t;
        } else if (key == "default") {
            r.value = r.default_value = val;
        } else if (key == "max") {
            r.max = val;
        } else if (key == "min") {
            r.min = val;
        } else if (key == "var") {
            if (r.nvars < MAX_COMBO_VARS) r.vars[r.nvars++] = val;
        }
    }
}

// Names must match exactly and the first record wins, so a later definition with the same name can
// never be found or set.
int OptionRegistry::option_id(const std::string& name) const {
    for (int i = 0; i < count; ++i)
        if (records_[i].name == name) return i;
    return -1;
}

bool OptionRegistry::is_option_exist(const std::string& name) const { return option_id(name) >= 0; }

std::string OptionRegistry::get_value(const std::string& name) const {
    int id = option_id(name);
    return id < 0 ? std::string() : records_[id].value;
}

std::string OptionRegistry::set_option(const std::string& name, const std::string& value) {
    int id = option_id(name);
    if (id < 0) return "";
    OptionRecord& r = records_[id];
    // An unknown name returns an empty text, the same as an accepted value; a check other than
    // true or false, a combo value not among its vars, and any button also leave the value alone
    // without a note.
    switch (r.type) {
    case 1:
        if (value == "true" || value == "false") r.value = value;
        break;
    case 2: {
        // strtol reads leading blanks, a sign and digits, and clamps overflow.
        const long lo = std::strtol(r.min.c_str(), nullptr, 10), hi = std::strtol(r.max.c_str(), nullptr, 10);
        char* end = nullptr;
        const long v = std::strtol(value.c_str(), &end, 10);
        if (end == value.c_str() || *end != 0) return name + " value '" + value + "' is not a number: kept " + r.value;
        if (lo <= v && v <= hi) {
            // to_string stores the plain form, so "+16" is kept as "16".
            r.value = std::to_string(v);
            break;
        }
        // Example: min 1, max 1024 and value 2000 store 1024 and return a note ending in "set to
        // 1024"; a value of "12x" was already refused above.
        r.value = std::to_string(v < lo ? lo : hi);
        return name + " " + value + " is out of range " + r.min + ".." + r.max + ": set to " + r.value;
    }
    case 3:
        for (int i = 0; i < r.nvars; ++i)
            if (r.vars[i] == value) {
                r.value = value;
                break;
            }
        break;
    case 5: r.value = value; break;
    default: break;
    }
    return "";
}

// Each line shows the default, not the current value, and goes straight to stdout.
void OptionRegistry::print_all_option() const {
    for (int i = 0; i < count; ++i) {
        const OptionRecord& r = records_[i];
        std::string line = "option name " + r.name + " ";
        switch (r.type) {
        case 1: line += "type check default " + r.default_value + "\n"; break;
        case 2: line += "type spin min " + r.min + " max " + r.max + " default " + r.default_value + "\n"; break;
        case 3:
            line += "type combo ";
            for (int v = 0; v < r.nvars; ++v) line += "var " + r.vars[v] + " ";
            line += "default " + r.default_value + "\n";
            break;
        case 4: line += "type button\n"; break;
        case 5: line += "type string default " + r.default_value + "\n"; break;
        default: continue;
        }
        std::fputs(line.c_str(), stdout);
    }
}
