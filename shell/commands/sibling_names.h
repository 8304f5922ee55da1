// sibling_names.h: the names setup gives beside an installation path
// ("vemo.new", "vemo.new2", ..., "vemo.old", ...), shortened where the
// whole would not fit in a file system's 255 bytes.
#pragma once

#include <cstddef>
#include <string>

// The longest last component a file system takes.
constexpr std::size_t name_max = 255;

// Whether nothing at all has the native path, not even a dangling link.
bool is_free(const std::string& path);

// name shortened by whole UTF-8 characters to at most size bytes.
std::string shortened(std::string name, std::size_t size);

// Whether entry is a name that free_sibling could give beside a path
// whose last component is base.
bool is_sibling_name(const std::string& entry, const std::string& base);

// The first free native name beside the native place: place's last
// component followed by suffix, suffix2, suffix3, ..., tried from the
// number n on (1: none), the component shortened (by whole characters)
// where the whole would not fit; never place itself. Empty when place has
// no component that could be shortened enough.
std::string free_sibling(const std::string& place, const std::string& suffix, int n = 1);
