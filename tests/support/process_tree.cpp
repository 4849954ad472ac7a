/*
 * Takes one pass over /proc to map parents to children, then walks that map breadth first from the
 * root.
 */
#include "tests/support/process_tree.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace vl::test {

std::vector<pid_t> process_tree(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // The name in parentheses may itself hold blanks and parentheses: read after the last one.
        const auto close = stat.rfind(')');
        // A process may end between the listing and the read, which leaves an empty line; it is
        // skipped.
        if (close == std::string::npos) {
            continue;
        }
        // In "42 (a) b) S 7" the text two past the last parenthesis is "S 7", so the parent is 7.
        std::istringstream rest(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        children.emplace(parent, std::stoi(name));
    }
    std::vector<pid_t> tree{root};
    // The list is also the queue: children are appended behind their parent while the index moves
    // on, so it must be an index and not an iterator.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        auto [begin, end] = children.equal_range(tree[i]);
        for (auto it = begin; it != end; ++it) {
            tree.push_back(it->second);
        }
    }
    return tree;
}

std::string process_name(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

} // namespace vl::test
