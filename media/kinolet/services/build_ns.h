// The registry parameters, the buffered file and the format sniffer are built twice: for the
// player (namespace kinolet) and for the thumbnail library (namespace miniframe, with
// KINOLET_THUMBNAIL_BUILD defined).
#pragma once

#ifdef KINOLET_THUMBNAIL_BUILD
#define KINOLET_BUILD_NS miniframe
#else
#define KINOLET_BUILD_NS kinolet
#endif
