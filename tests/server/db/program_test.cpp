// The transaction program's bytes, as the writers lay them out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/db/db_transaction.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes le64(uint64_t v)
{
	Bytes b;
	for (int i = 0; i < 8; ++i)
		b.push_back(static_cast<uint8_t>(v >> (8 * i)));
	return b;
}

Bytes le32(uint32_t v)
{
	Bytes b;
	for (int i = 0; i < 4; ++i)
		b.push_back(static_cast<uint8_t>(v >> (8 * i)));
	return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
	Bytes all;
	for (const Bytes& p : parts)
		all.insert(all.end(), p.begin(), p.end());
	return all;
}

// The shape of an object row: ?1 the id, ?2 the flattened object.
struct ObjectRow {
	uint32_t id;
	std::string flat;
	void bind(DBTransactionParams& p) const
	{
		DBTransaction::bindInt64(p, 1, id);
		DBTransaction::bindBlob(p, flat.data(), static_cast<uint32_t>(flat.size()));
	}
};

TEST(Program, EmptyProgramIsTheEndByte)
{
	DBTransactionParams p;
	DBTransaction::end(p);
	EXPECT_EQ(p, (Bytes{200}));
}

TEST(Program, OneObjectRow)
{
	DBTransactionParams p;
	DBTransaction::addStatement(p, 7, 100);
	DBTransaction::bindObject(p, ObjectRow{10050, "abc"});
	DBTransaction::end(p);
	Bytes want = cat({{7, 100, 1, 1}, le64(10050), {4, 2}, le32(3), {'a', 'b', 'c'}, {0x7B, 200}});
	EXPECT_EQ(p, want);
}

TEST(Program, SeparatorComesBeforeTheNextStatement)
{
	DBTransactionParams p;
	DBTransaction::addStatement(p, 3, 100);
	DBTransaction::bindInt64(p, 1, -2);
	DBTransaction::addStatement(p, 4, 0);
	DBTransaction::end(p);
	Bytes want = cat({{3, 100, 1, 1}, le64(static_cast<uint64_t>(-2)), {0x7B, 4, 0, 0x7B, 200}});
	EXPECT_EQ(p, want);
}

TEST(Program, ParameterRecordsOfEachKind)
{
	double half = 2.5;
	uint64_t halfBits;
	std::memcpy(&halfBits, &half, 8);
	struct Case {
		const char* what;
		void (*write)(DBTransactionParams&);
		Bytes want;
	};
	const Case cases[] = {
		{"int64", [](DBTransactionParams& p) { DBTransaction::bindInt64(p, 3, 0x0102030405060708); },
			cat({{1, 3}, le64(0x0102030405060708)})},
		{"double", [](DBTransactionParams& p) { DBTransaction::bindDouble(p, 2, 2.5); }, cat({{2, 2}, le64(halfBits)})},
		{"text", [](DBTransactionParams& p) { DBTransaction::bindText(p, 4, "hé"); },
			cat({{3, 4}, le32(3), {'h', 0xC3, 0xA9}})},
		{"empty blob", [](DBTransactionParams& p) { DBTransaction::bindBlob(p, nullptr, 0); }, cat({{4, 2}, le32(0)})},
		{"null", [](DBTransactionParams& p) { DBTransaction::bindNull(p, 2); }, Bytes{5, 2}},
	};
	for (const Case& c : cases) {
		DBTransactionParams p;
		c.write(p);
		EXPECT_EQ(p, c.want) << c.what;
	}
}

}  // namespace
