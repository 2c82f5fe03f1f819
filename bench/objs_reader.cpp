// objs_reader DB: reads every row of a store's objs table through the SQLite
// C API with the query the server loads it by (each row stepped, its id and every byte
// of its object touched), and prints the rows and a sum of their bytes. The
// floor a cold start is held against: what reading the table costs before
// anything is made of it. The sqlite3 tool is no such floor: printing each
// object in hex makes it dearer than the read.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: objs_reader DB\n");
		return 2;
	}
	sqlite3* db = nullptr;
	sqlite3_stmt* rows = nullptr;
	if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
		sqlite3_prepare_v2(db, "SELECT id, obj FROM objs ORDER BY id", -1, &rows, nullptr) != SQLITE_OK) {
		std::fprintf(stderr, "objs_reader: %s: %s\n", argv[1], sqlite3_errmsg(db));
		sqlite3_close(db);
		return 1;
	}
	uint64_t count = 0, sum = 0;
	int step = SQLITE_ROW;
	while ((step = sqlite3_step(rows)) == SQLITE_ROW) {
		sum += uint64_t(sqlite3_column_int64(rows, 0));
		const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(rows, 1));
		const int size = sqlite3_column_bytes(rows, 1);
		for (int i = 0; i < size; i++)
			sum += bytes[i];
		count++;
	}
	const bool done = step == SQLITE_DONE;
	if (!done)
		std::fprintf(stderr, "objs_reader: %s: %s\n", argv[1], sqlite3_errmsg(db));
	sqlite3_finalize(rows);
	sqlite3_close(db);
	std::printf("%llu rows, byte sum %llu\n", static_cast<unsigned long long>(count),
		static_cast<unsigned long long>(sum));
	return done ? 0 : 1;
}
