// A page built in a literal with its words written in.
std::string planted_page() { return "<!doctype html><html><body><h1>Olá mundo</h1></body></html>"; }
