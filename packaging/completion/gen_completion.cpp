// gen_completion TEMPLATE OUTPUT: writes pll-ctl's bash completion from pll-ctl.bash.in, with the plan
// options and the items of every list taken from the tables pll-ctl itself reads, so the completion
// offers exactly what the program accepts.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "ops/request.h"

namespace {

/// `s` in single quotes for bash, which take everything literally except a single quote.
std::string shellQuoted(std::string_view s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string planOptions() {
    std::string s;
    for (const ops::InputKey& k : ops::inputKeys()) s += (s.empty() ? "--" : " --") + std::string(k.key);
    return s;
}

std::string listCases() {
    std::string s;
    for (const ops::InputKey& k : ops::inputKeys()) {
        std::string items;
        if (k.kind == ops::InputKind::Mode) {
            items = "fixed lfm direct";
        } else if (k.kind == ops::InputKind::List) {
            for (const std::string& item : ops::listItems(k.list))
                items += (items.empty() ? "" : " ") + shellQuoted(item);
        } else {
            continue;
        }
        s += "        --" + std::string(k.key) + ") items=(" + items + ") ;;\n";
    }
    s.pop_back();
    return s;
}

void replace(std::string& text, std::string_view marker, const std::string& by) {
    const auto p = text.find(marker);
    if (p != std::string::npos) text.replace(p, marker.size(), by);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gen_completion TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string script = text.str();
    if (!in || script.find("@LIST_CASES@") == std::string::npos) {
        std::cerr << "gen_completion: cannot read the template " << argv[1] << '\n';
        return 1;
    }
    replace(script, "@LIST_CASES@", listCases());
    replace(script, "@PLAN_OPTIONS@", planOptions());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << script;
    return out ? 0 : 1;
}
