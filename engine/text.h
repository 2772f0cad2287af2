#pragma once
// Small text helpers shared by the design reader, the plug-in shell and the
// tools.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel {

// Src without the blanks and control characters around it.
inline std::string_view TrimBlanks(std::string_view Src) {
  const auto blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
  while (!Src.empty() && blank(Src.front())) Src.remove_prefix(1);
  while (!Src.empty() && blank(Src.back())) Src.remove_suffix(1);
  return Src;
}

inline char LowerAscii(char C) { return static_cast<char>(std::tolower(static_cast<unsigned char>(C))); }

inline bool EqualNoCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return LowerAscii(X) == LowerAscii(Y);
         });
}

// Edits (insert, delete, change, ignoring case) that turn A into B.
inline size_t EditDistance(std::string_view A, std::string_view B) {
  std::vector<size_t> row(B.size() + 1);
  for (size_t j = 0; j <= B.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= A.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= B.size(); ++j) {
      const size_t up = row[j];
      const size_t change = diagonal + (LowerAscii(A[i - 1]) == LowerAscii(B[j - 1]) ? 0 : 1);
      row[j] = std::min({up + 1, row[j - 1] + 1, change});
      diagonal = up;
    }
  }
  return row[B.size()];
}

// Up to Count names of List closest to Name, closest first, for "did you
// mean" hints. A name containing Name (case aside) counts as close; names
// needing more edits than about a third of their length are left out.
inline std::vector<std::string> NearestNames(std::string_view Name, const std::vector<std::string>& List,
                                             size_t Count = 3) {
  std::vector<std::pair<size_t, std::string>> scored;
  // A name this long is no misspelling, and comparing it costs its length
  // times every candidate's.
  if (Name.size() > 64) return {};
  std::string lower(Name);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
  for (const std::string& candidate : List) {
    std::string c = candidate;
    std::transform(c.begin(), c.end(), c.begin(), LowerAscii);
    size_t d = EditDistance(Name, candidate);
    if (!lower.empty() && lower.size() >= 3 && c.find(lower) != std::string::npos) d = std::min<size_t>(d, 1);
    if (d <= std::max<size_t>(2, std::max(Name.size(), candidate.size()) / 3)) scored.emplace_back(d, candidate);
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& X, const auto& Y) { return X.first < Y.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < scored.size() && out.size() < Count; ++i) out.push_back(scored[i].second);
  return out;
}

}  // namespace kestrel
