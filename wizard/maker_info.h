#pragma once

// What the wizard says about its maker: the web address behind the two link labels, the legal
// notice and rights line of the first and last pages, and the credits message.
namespace ombrel {

inline constexpr const char* kMakerWebAddress = "https://ombrel-photo-album.example/";
inline constexpr const char* kLegalNotice =
    "Ombrel Photo Album is free software: GNU GPL 3 or later.";
inline constexpr const char* kRightsLine = "Copyright (c) the Ombrel Photo Album authors.";
inline constexpr const char* kCreditsMessage = "Ombrel Photo Album 1.0\n\n"
                                               "Written by the Ombrel Photo Album authors.\n"
                                               "Built with Qt and libjpeg-turbo.";

} // namespace ombrel
