// A table of texts kept beside the code, as a header of constants would
// keep them: every sentence in it must be found, in either language.
#include <string_view>

struct PlantedTexts {
  std::string_view title;
  std::string_view reason;
  std::string_view button;
};

inline constexpr PlantedTexts planted_english{
    "Planted page could not be reached",
    "the planted server refused the connection.",
    "Try planting again",
};

inline constexpr std::string_view planted_portuguese = "Plantação não alcançada";
inline constexpr const char* planted_lowercase_fragment = "a planted fragment";
