#pragma once
// Every kind of profile file the checks refuse, with a part of the message that must name why: pll-ctl
// apply refuses each with nothing sent, and the window refuses each with its state unchanged.
#include <string>
#include <vector>

namespace profiletest {

struct BadFile {
    const char* name;
    std::string text;
    const char* message;  ///< a part of the message
};

/// A profile file of the given entries.
inline std::string profiles(const std::string& list) {
    return R"({"format": "pll5712-profiles", "version": 1, "profiles": [)" + list + "]}";
}

inline std::vector<BadFile> badProfileFiles() {
    const std::string good = R"({"profile": 0, "plan": {}})";
    return {
        {"syntax", "{\"format\": \"pll5712-profiles\",\n  \"version\": 1,\n  \"profiles\": [}\n",
         "в строке 3, столбце 16"},
        {"not a profile file", R"({"format": "other", "version": 1, "profiles": []})", "«format»"},
        {"newer version", R"({"format": "pll5712-profiles", "version": 2, "profiles": []})", "Версия"},
        {"unknown top key",
         R"({"format": "pll5712-profiles", "version": 1, "profile": [], "profiles": [{}]})",
         "неизвестный ключ «profile»"},
        {"unknown profile key", profiles(R"({"profile": 1, "plan": {}, "note": "x"})"),
         "неизвестный ключ «note»"},
        {"unknown plan key", profiles(R"({"profile": 1, "plan": {"fuot": "3600"}})"), "«fuot»"},
        {"repeated key", profiles(R"({"profile": 1, "registers": {"R00": "000001", "R00": "000002"}})"),
         "«R00» повторяется"},
        {"profile 32", profiles(R"({"profile": 32, "plan": {}})"), "от 0 до 31"},
        {"profile -1", profiles(R"({"profile": -1, "plan": {}})"), "от 0 до 31"},
        // 2^32 would be profile 0 if it were narrowed to an int.
        {"profile 2^32", profiles(R"({"profile": 4294967296, "plan": {}})"), "от 0 до 31"},
        {"number beyond a double", profiles(R"({"profile": 1, "plan": {"fout": 1e400}})"), "слишком большое"},
        {"profile twice", profiles(good + "," + good), "указан дважды"},
        {"five digits", profiles(R"({"profile": 1, "registers": {"R08": "84468"}})"),
         "шесть шестнадцатеричных"},
        {"not hex", profiles(R"({"profile": 1, "registers": {"R08": "84468G"}})"), "шесть шестнадцатеричных"},
        {"address nibble", profiles(R"({"profile": 1, "registers": {"R08": "744680"}})"),
         "адреса 07, а не 08"},
        // 0F 04 .. is the DIRECT pin packet, not a word for R00.
        {"R00 the board reads as a command", profiles(R"({"profile": 1, "registers": {"R00": "040004"}})"),
         "команду 0F 04"},
        {"no such register", profiles(R"({"profile": 1, "registers": {"R0B": "B00000"}})"), "«R0B»"},
        {"R07 of another profile", profiles(R"({"profile": 1, "registers": {"R07": "700000"}})"),
         "свой профиль"},
        {"R09", profiles(R"({"profile": 1, "registers": {"R09": "904000"}})"), "R09"},
        {"undefined plan input", profiles(R"({"profile": 1, "plan": {"fpd": "0,0"}})"), "Частота ФД"},
        {"no list item", profiles(R"({"profile": 1, "plan": {"icp": "7 мА"}})"), "«Ток накачки»"},
        {"DIRECT", profiles(R"({"profile": 1, "plan": {"mode": "direct"}})"), "DIRECT"},
        {"plan and registers", profiles(R"({"profile": 1, "plan": {}, "registers": {"R00": "000001"}})"),
         "ровно один"},
        // The bad profile comes last: the whole file is checked before the first packet.
        {"last profile bad", profiles(good + R"(, {"profile": 2, "plan": {"fout": "99999999"}})"),
         "Профиль 02"},
    };
}

}  // namespace profiletest
