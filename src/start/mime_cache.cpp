/*
 * Maps the shared MIME caches and answers type, alias and parent lookups straight from their
 * bytes. map_mime_caches comes first, and its list, in the order of the folders, is what the other
 * functions take. Literals, endings and aliases are settled by the first cache that has a match,
 * while patterns and parents are gathered from all of them. Offsets found in a cache are followed
 * through word and text, which check them against its size. The string views point into the
 * mappings, which remain after map_mime_caches returns.
 */
#include "mime_cache.hpp"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace {

// Where the header keeps each list's offset.
constexpr std::uint32_t alias_list = 4;
constexpr std::uint32_t parent_list = 8;
constexpr std::uint32_t literal_list = 12;
constexpr std::uint32_t suffix_tree = 16;
constexpr std::uint32_t glob_list = 20;

// A weight's lower byte; the bit above it marks a pattern whose case counts.
constexpr std::uint32_t weight_bits = 0xff;
// A weight word of 0x132 is thus weight 0x32, or 50, for a pattern whose case counts.
constexpr std::uint32_t case_sensitive_bit = 0x100;

// The 32-bit word at at; 0 past the end, so that a damaged cache reads as
// one with nothing in it.
std::uint32_t word(const mime_cache& cache, std::uint64_t at) {
    if (at + 4 > cache.bytes.size()) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(cache.bytes.data() + at);
    // The cache is big-endian whatever the machine, so the word is put together byte by byte: 00
    // 00 01 32 gives 0x132. This also avoids any need for at to be aligned.
    return (std::uint32_t{p[0]} << 24U) | (std::uint32_t{p[1]} << 16U) | (std::uint32_t{p[2]} << 8U) | p[3];
}

// The text at at, to its NUL; "" past the end or without one.
std::string_view text(const mime_cache& cache, std::uint32_t at) {
    if (at >= cache.bytes.size()) {
        return {};
    }
    // A text must end within the cache; one that runs to its end without a NUL is treated as
    // missing.
    const std::size_t end = cache.bytes.find('\0', at);
    return end == std::string_view::npos ? std::string_view{} : cache.bytes.substr(at, end - at);
}

// Compares bytes as unsigned values. The lists must be sorted in this same order for the halving
// in find_sorted to work.
int compare(std::string_view a, const std::string& b) {
    return a.compare(b);
}

// The entry of a list sorted by its first word's text (entries of size
// bytes after the count) whose text is key, or -1.
std::int64_t find_sorted(const mime_cache& cache, std::uint32_t list, std::uint32_t size,
                         const std::string& key) {
    const std::uint32_t offset = word(cache, list);
    std::int64_t low = 0;
    // Signed, so that an empty list gives -1 and the loop is never entered.
    std::int64_t high = static_cast<std::int64_t>(word(cache, offset)) - 1;
    while (low <= high) {
        const std::int64_t middle = (low + high) / 2;
        const int order =
            compare(text(cache, word(cache, offset + 4 + size * static_cast<std::uint64_t>(middle))), key);
        if (order == 0) {
            // The result is the entry's byte position, not its index, so callers add 4 or 8 to
            // reach its other words. With the list at 100 and entries of 12 bytes, entry 2 is at
            // 100 + 4 + 24 = 128.
            return static_cast<std::int64_t>(offset + 4 + size * static_cast<std::uint64_t>(middle));
        }
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return -1;
}

// A match: its type and weight.
struct weighted {
    // Points into the mapped cache; cache_type_of_name copies the winner into a string when it
    // returns.
    std::string_view type;
    std::uint32_t weight;
};

// The whole name in the literals: 1 with *type set, 0 for none (a match
// whose case counts, in a lookup where it does not, ends the lookup too).
int find_literal(const std::vector<mime_cache>& caches, const std::string& name, bool case_counts,
                 std::string_view* type) {
    for (const mime_cache& cache : caches) {
        // An entry has three words: the offset of the name, the offset of the type, and the weight
        // with its case bit.
        const std::int64_t entry = find_sorted(cache, literal_list, 12, name);
        if (entry < 0) {
            continue;
        }
        if (!case_counts && (word(cache, entry + 8) & case_sensitive_bit) != 0) {
            return 0;
        }
        *type = text(cache, word(cache, entry + 4));
        return 1;
    }
    return 0;
}

// The types of the longest ending of name[0, length) under the tree's
// nodes (count of them at offset), as a lookup that goes from the name's
// last character back down the tree finds them.
void find_ending(const mime_cache& cache, std::uint32_t count, std::uint32_t offset, const std::string& name,
                 std::size_t length, bool case_counts, std::vector<weighted>* found) {
    const auto character = static_cast<std::uint32_t>(static_cast<unsigned char>(name[length - 1]));
    std::int64_t low = 0;
    std::int64_t high = static_cast<std::int64_t>(count) - 1;
    while (low <= high) {
        const std::int64_t middle = (low + high) / 2;
        // A node has three words: its character, the number of its children and the offset of the
        // first. Siblings are sorted by character, which lets this level be searched by halving.
        const std::uint64_t node = offset + 12 * static_cast<std::uint64_t>(middle);
        const std::uint32_t here = word(cache, node);
        if (here < character) {
            low = middle + 1;
            continue;
        }
        if (here > character) {
            high = middle - 1;
            continue;
        }
        const std::uint32_t children = word(cache, node + 4);
        const std::uint32_t first_child = word(cache, node + 8);
        // found may already hold matches of an earlier lookup, so growth, not a non-empty list,
        // shows that the deeper search succeeded.
        const std::size_t before = found->size();
        if (length > 1) {
            // The longer ending is tried first. For x.tar.gz in a tree with both .gz and .tar.gz,
            // the search goes on past .gz to r, a, t and the dot, and once that adds a type the
            // leaves of .gz are left out. Each call shortens length by one, which bounds the depth
            // by the name's length.
            find_ending(cache, children, first_child, name, length - 1, case_counts, found);
        }
        // No longer ending: the types that end here, the leaves (character
        // 0) that come first among the children.
        if (found->size() > before) {
            return;
        }
        for (std::uint32_t i = 0; i < children; ++i) {
            const std::uint64_t leaf = first_child + 12 * static_cast<std::uint64_t>(i);
            // Being sorted, the leaves come before every real character, so the first other node
            // ends them. In a leaf the second word is the type's offset and the third the weight.
            if (word(cache, leaf) != 0) {
                break;
            }
            const std::uint32_t weight = word(cache, leaf + 8);
            if (case_counts || (weight & case_sensitive_bit) == 0) {
                found->push_back({text(cache, word(cache, leaf + 4)), weight & weight_bits});
            }
        }
        return;
    }
}

// The longest ending in the first cache that has one.
void find_endings(const std::vector<mime_cache>& caches, const std::string& name, bool case_counts,
                  std::vector<weighted>* found) {
    for (const mime_cache& cache : caches) {
        const std::uint32_t tree = word(cache, suffix_tree);
        const std::size_t before = found->size();
        if (!name.empty()) {
            find_ending(cache, word(cache, tree), word(cache, tree + 4), name, name.size(), case_counts,
                        found);
        }
        // Later caches are not looked at once one has given an ending, even if theirs would be
        // longer.
        if (found->size() > before) {
            return;
        }
    }
}

// The other patterns that name matches.
void find_patterns(const std::vector<mime_cache>& caches, const std::string& name, bool case_counts,
                   std::vector<weighted>* found) {
    for (const mime_cache& cache : caches) {
        const std::uint32_t offset = word(cache, glob_list);
        const std::uint32_t count = word(cache, offset);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t entry = offset + 4 + 12 * static_cast<std::uint64_t>(i);
            const std::uint32_t weight = word(cache, entry + 8);
            const std::string_view pattern = text(cache, word(cache, entry));
            // With no flags, fnmatch lets * match a leading dot and a slash too. Every matching
            // pattern is kept, as cache_type_of_name weighs them against each other.
            if ((case_counts || (weight & case_sensitive_bit) == 0) && !pattern.empty() &&
                fnmatch(std::string(pattern).c_str(), name.c_str(), 0) == 0) {
                found->push_back({text(cache, word(cache, entry + 4)), weight & weight_bits});
            }
        }
    }
}

}  // namespace

std::vector<mime_cache> map_mime_caches(const std::vector<std::string>& folders) {
    std::vector<mime_cache> caches;
    for (const std::string& folder : folders) {
        // O_NONBLOCK keeps the open from waiting if the path is a FIFO; the S_ISREG test below
        // then turns it away.
        const int fd = open((folder + "/mime/mime.cache").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat status = {};
        if (fd < 0) {
            continue;
        }
        void* bytes = MAP_FAILED;
        // The smallest size accepted covers all the header words read here, the last of which ends
        // at byte 24. The mapping outlives the descriptor closed below.
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 40) {
            bytes = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        }
        (void)close(fd);
        if (bytes == MAP_FAILED) {
            continue;
        }
        const mime_cache cache = {
            std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(status.st_size))};
        const std::uint32_t version = word(cache, 0);
        // The upper half is the major version and the lower half the minor: 0x00010002 reads as 1
        // and 2 and is accepted.
        if (version >> 16U == 1 && (version & 0xffffU) >= 1 && (version & 0xffffU) <= 3) {
            caches.push_back(cache);
        }
    }
    return caches;
}

std::string cache_type_of_name(const std::vector<mime_cache>& caches, const std::string& name) {
    std::string lower = name;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string_view type;
    // A literal match decides at once, without weights. The lowercased name is tried first; the
    // name as given comes next, and can match literals whose case counts.
    if (find_literal(caches, lower, false, &type) > 0 || find_literal(caches, name, true, &type) > 0) {
        return std::string(type);
    }
    std::vector<weighted> found;
    find_endings(caches, lower, false, &found);
    // A single match does not end the search. For a.csv with one ending whose case does not count,
    // the lowercased lookup finds it, this one finds it again, and the two matches make the
    // pattern lookups below unnecessary.
    if (found.size() < 2) {
        find_endings(caches, name, true, &found);
    }
    if (found.size() < 2) {
        find_patterns(caches, lower, false, &found);
    }
    if (found.size() < 2) {
        find_patterns(caches, name, true, &found);
    }
    // A type found twice counts once, with its heavier weight.
    std::vector<weighted> types;
    // The repeats that the double lookups produce are merged here, so types keeps the order in
    // which each type was first found.
    for (const weighted& match : found) {
        const auto same =
            std::find_if(types.begin(), types.end(), [&](const weighted& t) { return t.type == match.type; });
        if (same == types.end()) {
            types.push_back(match);
        } else {
            same->weight = std::max(same->weight, match.weight);
        }
    }
    // Stable, so that at equal weight the type found earlier wins: an ending beats a pattern when
    // both weigh 50, but loses to a pattern of 60.
    std::stable_sort(types.begin(), types.end(),
                     [](const weighted& a, const weighted& b) { return a.weight > b.weight; });
    return types.empty() ? "" : std::string(types.front().type);
}

// Entries are pairs of offsets, alias then type. An empty result means that no cache knows the
// name as an alias.
std::string cache_unalias(const std::vector<mime_cache>& caches, const std::string& alias) {
    for (const mime_cache& cache : caches) {
        const std::int64_t entry = find_sorted(cache, alias_list, 8, alias);
        if (entry >= 0) {
            return std::string(text(cache, word(cache, entry + 4)));
        }
    }
    return "";
}

std::vector<std::string> cache_parents(const std::vector<mime_cache>& caches, const std::string& type) {
    std::vector<std::string> parents;
    for (const mime_cache& cache : caches) {
        const std::int64_t entry = find_sorted(cache, parent_list, 8, type);
        if (entry < 0) {
            continue;
        }
        // The entry's second word leads to a list of its own: a count, then one text offset of 4
        // bytes for each parent.
        const std::uint32_t list = word(cache, entry + 4);
        const std::uint32_t count = word(cache, list);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string parent(text(cache, word(cache, list + 4 + 4 * static_cast<std::uint64_t>(i))));
            // Several caches may name the same parent; the first mention keeps its place, so
            // parents from earlier folders come first.
            if (std::find(parents.begin(), parents.end(), parent) == parents.end()) {
                parents.push_back(std::move(parent));
            }
        }
    }
    return parents;
}

// Visits caches in list order and does not drop repeats, so an alias in two caches is visited
// twice. A visitor that wants cache_unalias's answer must keep the first.
void each_cache_alias(const std::vector<mime_cache>& caches,
                      const std::function<void(std::string_view alias, std::string_view type)>& visit) {
    for (const mime_cache& cache : caches) {
        const std::uint32_t offset = word(cache, alias_list);
        const std::uint32_t count = word(cache, offset);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint64_t entry = offset + 4 + 8 * static_cast<std::uint64_t>(i);
            visit(text(cache, word(cache, entry)), text(cache, word(cache, entry + 4)));
        }
    }
}
