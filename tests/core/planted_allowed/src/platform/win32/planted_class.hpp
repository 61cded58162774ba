// The one allowed text this tree still holds.
inline constexpr const wchar_t* class_name = L"Window Class";
