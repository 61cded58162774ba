// Lines for developers stay in English and are not texts of the catalogue.
void planted_diagnostics() {
  std::fprintf(stderr, "Left in English for developers: %s\n", what);
  diagnose("Left in English for developers, too.");
  return std::unexpected(PlatformError{PlatformErrorKind::Unsupported, "Left in English for developers."});
  const std::string_view product = "ERP Tirvon+";
}
