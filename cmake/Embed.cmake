# Compiles files into the program as byte arrays. Each embedded file becomes a
# function `std::span<const std::uint8_t> tirvon::embedded::<symbol>()` in a
# generated source that is added to <target>; the consumer declares it.
function(tirvon_embed target symbol input)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/embed.py ${symbol} ${input} ${output}
    DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/embed.py
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()

# Converts an 8-bit RGBA PNG into the icon record layout (width and height as
# little-endian unsigned 32-bit integers, then the RGBA rows top to bottom)
# and embeds the result.
function(tirvon_embed_png_rgba target symbol png)
  set(raw ${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.rgba)
  add_custom_command(
    OUTPUT ${raw}
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/png_to_rgba.py ${png} ${raw}
    DEPENDS ${png} ${PROJECT_SOURCE_DIR}/cmake/png_to_rgba.py
    COMMENT "Converting ${png} to RGBA"
    VERBATIM)
  tirvon_embed(${target} ${symbol} ${raw})
endfunction()
