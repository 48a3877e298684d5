// jemalloc's settings for the program and the simulators, read once at its first
// allocation (the MALLOC_CONF environment variable still overrides them). Compiled into
// every executable that links jemalloc; other allocators never read the name.
//
// Each table thread keeps its per-thread cache (a table allocates all the time), but with
// the defaults a table's cache kept some 650 KB of blocks from its bursts of packet texts
// while it waited for a player, about 65 KB a session at ten sessions a table. Blocks above
// 4 KB now go to the shared arenas (the copy of such a block costs more than the arena's
// lock), and the cache is trimmed after every 16 KB allocated instead of 64 KB, so a table
// that allocates little between its waits gives back what it no longer uses.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "tcache_max:4096,tcache_gc_incr_bytes:16384";
}
