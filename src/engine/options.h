// The UCI option registry.
#pragma once

#include <string>

inline constexpr int MAX_OPTIONS = 128;
inline constexpr int MAX_COMBO_VARS = 17;
inline constexpr int MAX_DEFINITION_WORDS = 128;

struct OptionRecord {
    int type = 0;
    std::string name;
    std::string value;
    std::string default_value;
    std::string max;
    std::string min;
    std::string vars[MAX_COMBO_VARS];
    int nvars = 0;
    std::string definition;
};

class OptionRegistry {
public:
    OptionRegistry() = default;
    // Appends one option; definitions beyond the table's room are ignored.
    void define_option(const std::string& definition);
    bool is_option_exist(const std::string& name) const;
    int option_id(const std::string& name) const;
    // Sets the value; a spin value outside its range is clamped to it. Returns a note for the
    // user when the value was clamped or refused, otherwise an empty text.
    std::string set_option(const std::string& name, const std::string& value);
    void print_all_option() const;
    // Current value of an option, or an empty text when there is none.
    std::string get_value(const std::string& name) const;
    int count = 0;

private:
    OptionRecord records_[MAX_OPTIONS];
};

int stroptype_to_intoptype(const std::string& word);
