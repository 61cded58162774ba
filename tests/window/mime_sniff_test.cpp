// Content sniffing: each family of signatures, and the near misses that
// must not be taken for one.

#include "window/mime_sniff.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tirvon::window {
namespace {

using namespace std::string_literals;

// Takes the length from the string and not from a terminator, so zero bytes inside a sample reach
// the sniffer.
std::optional<std::string_view> sniff(const std::string& bytes) {
  return sniff_mime_type({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Pads with 'x', or cuts a head that is longer than the total. An empty head and 40 give forty 'x'
// bytes, long enough to write something at offset 34.
std::string with_tail(std::string head, std::size_t total) {
  head.resize(total, 'x');
  return head;
}

TEST(MimeSniff, RecognisesThePublishedSignatures) {
  const std::string ftyp_mp4 =
      "\x00\x00\x00\x18"
      "ftypisom\x00\x00\x02\x00"
      "isommp42"s;
  const std::string webm = "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s + std::string(8, '\0');
  std::string tar(512, '\0');
  tar.replace(257, 5, "ustar");
  std::string eot(64, '\0');
  eot.replace(8, 4, "\x01\x00\x02\x00"s);
  eot.replace(34, 2, "LP");

  struct Case {
    std::string bytes;
    std::string_view type;
  };
  const Case cases[] = {
      // Markup, after optional whitespace, in either case.
      {"<!DOCTYPE html>\n<html>", "text/html"},
      {" \t\r\n<HTML lang=x>", "text/html"},
      {"<head>", "text/html"},
      {"<script>x()</script>", "text/html"},
      {"<div class=a>", "text/html"},
      {"<p>", "text/html"},
      {"<!-- note -->", "text/html"},
      {"<?xml version=\"1.0\"?>", "text/xml"},
      {"%PDF-1.7\n", "application/pdf"},
      {"%!PS-Adobe-3.0", "application/postscript"},
      // Byte order marks say only "text".
      {"\xEF\xBB\xBFhello", "text/plain"},
      {"\xFF\xFEh\x00", "text/plain"},
      // Images.
      {"\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR"s, "image/png"},
      {"GIF89a\x01\x00", "image/gif"},
      {"GIF87a\x01\x00", "image/gif"},
      {"\xFF\xD8\xFF\xE0\x00\x10JFIF"s, "image/jpeg"},
      {"RIFF\x24\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"BM\x36\x00\x00\x00"s, "image/bmp"},
      {"\x00\x00\x01\x00\x01\x00"s, "image/x-icon"},
      {"II*\x00\x08\x00"s, "image/tiff"},
      {"\x00\x00\x00\x1C"
       "ftypavif\x00\x00\x00\x00"s,
       "image/avif"},
      // Audio and video.
      {"ID3\x03\x00"s, "audio/mpeg"},
      {"OggS\x00\x02"s, "application/ogg"},
      {"RIFF\x24\x00\x00\x00WAVEfmt "s, "audio/wave"},
      {"RIFF\x24\x00\x00\x00"
       "AVI LIST"s,
       "video/avi"},
      {"FORM\x00\x00\x00\x10"
       "AIFFCOMM"s,
       "audio/aiff"},
      {"MThd\x00\x00\x00\x06\x00\x01"s, "audio/midi"},
      {"fLaC\x00\x00\x00\x22"s, "audio/flac"},
      {ftyp_mp4, "video/mp4"},
      {webm, "video/webm"},
      // Fonts.
      {"wOF2\x00\x01\x00\x00"s, "font/woff2"},
      {"wOFF\x00\x01\x00\x00"s, "font/woff"},
      {"\x00\x01\x00\x00\x00\x0E"s, "font/ttf"},
      {"OTTO\x00\x0B"s, "font/otf"},
      {"ttcf\x00\x01"s, "font/collection"},
      {eot, "application/vnd.ms-fontobject"},
      // Archives.
      {"\x1F\x8B\x08\x00"s, "application/x-gzip"},
      {"PK\x03\x04\x14\x00"s, "application/zip"},
      {"Rar!\x1A\x07\x01\x00"s, "application/x-rar-compressed"},
      {"7z\xBC\xAF\x27\x1C\x00\x04"s, "application/x-7z-compressed"},
      {"BZh91AY&SY", "application/x-bzip2"},
      {"\xFD"
       "7zXZ\x00\x00"s,
       "application/x-xz"},
      {"\x28\xB5\x2F\xFD\x04\x00"s, "application/zstd"},
      {tar, "application/x-tar"},
      // Documents, programs and scripts.
      {"{\\rtf1\\ansi", "application/rtf"},
      {"MZ\x90\x00\x03\x00"s, "application/vnd.microsoft.portable-executable"},
      {"\x7F"
       "ELF\x02\x01\x01"s,
       "application/x-executable"},
      {"\xCF\xFA\xED\xFE\x07\x00"s, "application/x-mach-binary"},
      {"\x00"
       "asm\x01\x00\x00\x00"s,
       "application/wasm"},
      {"#!/bin/sh\necho hi\n", "text/x-shellscript"},
  };
  for (const auto& c : cases) {
    const auto type = sniff(c.bytes);
    EXPECT_EQ(type.value_or("<nothing>"), c.type) << testing::PrintToString(c.bytes);
  }
}

TEST(MimeSniff, FindsNothingInOrdinaryTextAndNearMisses) {
  const std::string cases[] = {
      "",
      "hello world",
      "body { color: red; }",
      "{\"json\": true}",
      "<bold>not a tag we know</bold>",  // "<b" must be followed by a space or ">"
      "<html",                           // the tag is never closed
      "x<html>",                         // markup has to come first
      "\x00\x00\x00\x18"
      "ftypisom\x00\x00\x02\x00"
      "isomavc1"s,  // an ISO file without the mp4 brand
      "\x00\x00\x00\x19"
      "ftypmp42\x00\x00\x02\x00"
      "isommp42"s,                             // box size not a multiple of four
      with_tail("", 40).replace(34, 2, "LP"),  // "LP" without a font version
      "\x1A\x45\xDF\xA3\x42\x82\x88matroska"s,
  };
  for (const auto& bytes : cases) {
    EXPECT_FALSE(sniff(bytes).has_value()) << testing::PrintToString(bytes) << " gave " << *sniff(bytes);
  }
}

TEST(MimeSniff, LooksOnlyAtTheLeadingBytes) {
  std::string late_tar(4096, 'a');
  late_tar.replace(257, 5, "ustar");
  EXPECT_EQ(sniff(late_tar).value_or("<nothing>"), "application/x-tar");
  // Leading whitespace is skipped before markup, so only the limit of the window keeps this tag
  // from being found: it starts ten bytes past the end.
  std::string beyond(sniff_window + 10, ' ');
  beyond += "<html>";
  EXPECT_FALSE(sniff(beyond).has_value());
}

}  // namespace
}  // namespace tirvon::window
