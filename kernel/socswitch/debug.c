/* The debug operation: one register read and written with a log line
 * before and after, or a dump of the chip's state to the kernel log. */
#include "socswitch.h"

/* Shows switch registers in the kernel log and, on request, writes one of them. The flags select a
   single register access, the full dump, or both in that order. The dump goes from global and port
   registers through the VLAN, address and ACL tables to the PHYs; the tables are reached
   indirectly, by writing a command, waiting and then reading data registers. Port masks become
   text in one static buffer, so a text has to be printed before the next is made. */
#define DEBUG_REGISTER 0x10
#define DEBUG_DUMP 0x08
#define ADDR_SEARCH_FIRST 0x8004
#define ADDR_SEARCH_NEXT 0x8005
#define ADDR_LAST_INDEX 0x7ff
#define ADDR_SEARCH_END (1u << 12)

/* The format must take exactly one unsigned value, as dump_globals passes nothing else. A null
   format ends a table, not an address of 0. */
struct dump_line {
	u32 addr;
	const char* format;
};

static const struct dump_line globals_low[] = {
	{0x000c, "ARL_GLOBAL_CTRL:\t%08x\n"},
	{0x0010, "MAC_FW_CTRL:\t\t%08x\n"},
	{0x0018, "IGMP_SNOOP_CTRL:\t%08x\n"},
	{0x0044, "USER_PRIO_WEIGHT:\t%08x\n"},
	{0x0048, "USER_PRIO_EG_MAP1:\t%08x\n"},
	{0x004c, "USER_PRIO_EG_MAP2:\t%08x\n"},
	{0x0080, "ADDR_TABLE_CTRL:\t%08x\n"},
	{0x0084, "ADDR_TABLE_DATA1:\t%08x\n"},
	{0x0088, "ADDR_TABLE_DATA2:\t%08x\n"},
	{0x0090, "VLAN_ACL_CTRL:\t\t%08x\n"},
	{0x0094, "VLAN_ACL_DATA1:\t\t%08x\n"},
	{0x0098, "VLAN_ACL_DATA2:\t\t%08x\n"},
	{0x00a0, "ADDR_AGE_CTRL:\t\t%08x\n"},
	{0x1040, "EG_RATE_LIM_PT0:\t%08x\n"},
	{0x10e0, "GLOBAL_EG_RATE_LIM_CTRL:%08x\n"},
	{0x1800, "IG_RATE_LIM_PT0:\t%08x\n"},
	{0x1fc0, "FREE_PAGE_LINK_COUNT:\t%08x\n"},
	{0x1fe0, "GLOBAL_FLOW_CTRL0:\t%08x\n"},
	{0x1ff0, "GLOBAL_IG_RATE_CTRL:\t%08x\n"},
	{0, NULL},
};

static const struct dump_line globals_high[] = {
	{0x30c0, "LOOP_DET_CTRL:\t%08x\n"},
	{0x30e4, "SYS_MAC_CTRL0:\t%08x\n"},
	{0x30e8, "SYS_MAC_CTRL1:\t%08x\n"},
	{0x7000, "SYS_CTRL:\t%08x\n"},
	{0x700c, "SYS_INT_STS:\t%08x\n"},
	{0x7800, "HW_TRAP_STAT:\t%08x\n"},
	{0x7804, "MOD_HW_TRAP_STAT:%08x\n"},
	{0x7d00, "LED_EN:\t\t%08x\n"},
	{0x7d04, "LED_IO_MODE:\t%08x\n"},
	{0, NULL},
};

/* Addresses for port 0; PORT_REG moves them to the port being printed. The values fill v[0] to
   v[10], so another column also means moving v[11] and v[12], enlarging v and extending heading
   and format. */
static const u32 port_columns[] = {0x2000, 0x2004, 0x2008, 0x200c, 0x2010, 0x2014, 0x2018, 0x201c, 0x3000, 0x3008,
	0x3014};

/* Both ends are inclusive: bits 24 to 26 give the mask (2u << 2) - 1 = 7. Starting from 2u keeps
   the shift below 32 even for the range 0 to 31, where the shifted value wraps to 0 and the
   subtraction yields all ones. */
static u32 bits(u32 value, int low, int high) { return (value >> low) & ((2u << (high - low)) - 1); }

/* Seven digits, port 6 first, from a bit per port. */
static const char* port_string(u32 ports)
{
	/* Static because the caller prints it after the return; the next call overwrites it, so one
	   printk can take only one port string. Seven digits and the terminator fill it, and bit 7 of
	   an eight-bit field is dropped: 0xc1 becomes 1000001. */
	static char text[8];

	snprintf(text, sizeof(text), "%u%u%u%u%u%u%u", bits(ports, 6, 6), bits(ports, 5, 5), bits(ports, 4, 4),
		bits(ports, 3, 3), bits(ports, 2, 2), bits(ports, 1, 1), bits(ports, 0, 0));
	return text;
}

static void dump_globals(struct switch_device* sw, const struct dump_line* lines)
{
	for (; lines->format; lines++)
		printk(lines->format, soc_rd(sw, lines->addr));
}

static void dump_ports(struct switch_device* sw)
{
	u32 v[13];
	int p, i;

	printk("# ctrl0    ctrl     ctrl8    ctrlc    vlan_ctrl port_vid port_svid bcast_storm_ctrl mac_ctrl mac_stat "
		   "mac_14   7a50     7a54\n");
	for (p = 0; p < SWITCH_MAX_PORTS; p++) {
		for (i = 0; i < ARRAY_SIZE(port_columns); i++)
			v[i] = soc_rd(sw, PORT_REG(port_columns[i], p));
		/* These two repeat every 8 bytes from 0x7a50: port 2 reads 0x7a60 and 0x7a64. */
		v[11] = soc_rd(sw, 0x7a50 + 8 * p);
		v[12] = soc_rd(sw, 0x7a54 + 8 * p);
		printk("%u %08x %08x %08x %08x %08x  %08x  %08x %08x         %08x %08x %08x %08x %08x\n", p, v[0], v[1], v[2],
			v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]);
	}
}

/* Also serves the VLAN table, which uses the same command and data registers. The wait must stay
   between the command and the reads, or the data may not yet be that of the requested entry. */
static void acl_read(struct switch_device* sw, u32 command, u32* data1, u32* data2)
{
	soc_wr(sw, VLAN_ACL_CTRL, command);
	soc_acl_wait(sw);
	*data1 = soc_rd(sw, VLAN_ACL_DATA1);
	*data2 = soc_rd(sw, VLAN_ACL_DATA2);
}

/* The dump's columns keep their space flag, which changes nothing for an
 * unsigned number. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"
static void dump_vlans(struct switch_device* sw)
{
	u32 id, d1, d2;

	printk(" vid port_stag ivl_mac eg_con vtag_en copy_pri user_pri port_mem s_tag1 fid s_tag2 p0 p1 p2 p3 p4 p5 "
		   "p6\n");
	for (id = 0; id < 4096; id++) {
		acl_read(sw, 0x80000000 | id, &d1, &d2);
		/* Entries with bit 0 clear are left out, which keeps unused ids from filling the log. */
		if (!(d1 & 1))
			continue;
		printk("% 4u:        %u       %u      %u       %u        %u        %u  %s   % 4d   %u   % 4d  %u  %u  "
			   "%u  %u  %u  %u  %u\n",
			id, bits(d1, 31, 31), bits(d1, 30, 30), bits(d1, 29, 29), bits(d1, 28, 28), bits(d1, 27, 27),
			bits(d1, 24, 26), port_string(bits(d1, 16, 23)), bits(d1, 4, 15), bits(d1, 1, 3), bits(d2, 16, 31),
			bits(d2, 0, 1), bits(d2, 2, 3), bits(d2, 4, 5), bits(d2, 6, 7), bits(d2, 8, 9), bits(d2, 10, 11),
			bits(d2, 12, 13));
	}
}

static void dump_addresses(struct switch_device* sw)
{
	/* Below any index, so that a hit at index 0 passes the first comparison. */
	int previous = -1;

	printk("   # mac-address       ports   ivl fid cvid ac_mat ac_sat age filter my_mac\n");
	soc_wr(sw, ADDR_TABLE_CTRL, ADDR_SEARCH_FIRST);
	for (;;) {
		u32 ctrl, d1, d2, ports;
		u8 mac[6];
		int index;

		soc_addr_wait(sw);
		ctrl = soc_rd(sw, ADDR_TABLE_CTRL);
		index = bits(ctrl, 16, 27);
		/* The index must rise with each hit; this bounds the loop even if the end bit never shows.
		   A hit that meets a stop condition is not printed, index 0x7ff included. */
		if (index <= previous || index == ADDR_LAST_INDEX || (ctrl & ADDR_SEARCH_END))
			break;
		previous = index;
		d1 = soc_rd(sw, ADDR_TABLE_DATA1);
		d2 = soc_rd(sw, ADDR_TABLE_DATA2);
		ports = soc_rd(sw, ADDR_TABLE_PORTS);
		/* Highest byte first, the u8 assignment cutting off the rest: d1 = 0x00112233 and d2 =
		   0x4455xxxx print as 00:11:22:33:44:55. */
		mac[0] = d1 >> 24;
		mac[1] = d1 >> 16;
		mac[2] = d1 >> 8;
		mac[3] = d1;
		mac[4] = d2 >> 24;
		mac[5] = d2 >> 16;
		printk("% 4u %pM %s   %u   %u % 4u      %u      %u % 3u      %u      %u\n", index, mac,
			port_string(bits(ports, 4, 11)), bits(d2, 15, 15), bits(d2, 12, 14), bits(d2, 0, 11), bits(ctrl, 8, 11),
			bits(ctrl, 24, 25), bits(ports, 24, 31), bits(ports, 20, 20), bits(ports, 23, 23));
		/* Sent only after the current hit has been read and printed; the wait at the top of the
		   loop covers this command too. */
		soc_wr(sw, ADDR_TABLE_CTRL, ADDR_SEARCH_NEXT);
	}
}

static void dump_acl(struct switch_device* sw)
{
	u32 i, d1, d2, m1, m2;

	printk("acl patterns:\n");
	printk(" # mask data ofst_tp src_pts offset cmp_sel\n");
	for (i = 0; i < 64; i++) {
		acl_read(sw, 0x80004000 | i, &d1, &d2);
		if (!(d2 & (1u << 19)))
			continue;
		printk("% 2u %04x %04x       %u %s     % 2u       %u\n", i, bits(d1, 16, 31), bits(d1, 0, 15), bits(d2, 16, 18),
			port_string(bits(d2, 8, 15)), bits(d2, 1, 7), bits(d2, 0, 0));
	}
	printk("acl rules:\n");
	printk(" # pattern mask  mang int cnt cnt_idx vlan_port_en da_swap sa_swap ppp_rm lky_vlan eg_tag    port "
		   "port_en pri_user mir port_fw\n");
	for (i = 0; i < 32; i++) {
		acl_read(sw, 0x80008000 | i, &m1, &m2);
		acl_read(sw, 0x8000a000 | i, &d1, &d2);
		/* A rule takes two commands, and is left out only when all four words are zero: an action
		   with an empty mask still shows. */
		if (!(m1 | m2 | d1 | d2))
			continue;
		printk("% 2u %08x%08x %u   %u   %u      % 2u            %u       %u       %u      %u        %u      %u "
			   "%s       %u        %u   %u       %u\n",
			i, m2, m1, bits(d1, 29, 29), bits(d1, 28, 28), bits(d1, 27, 27), bits(d1, 24, 26), bits(d1, 23, 23),
			bits(d1, 22, 22), bits(d1, 21, 21), bits(d1, 20, 20), bits(d1, 19, 19), bits(d1, 16, 18),
			port_string(bits(d1, 8, 15)), bits(d1, 7, 7), bits(d1, 4, 6), bits(d1, 3, 3), bits(d1, 0, 2));
	}
}

#pragma GCC diagnostic pop

/* Reads go straight through the MDIO read callback, 256 in all, not through the batch list. */
static void dump_phys(struct switch_device* sw)
{
	int phy, reg;

	printk("regs:   ");
	for (reg = 0; reg < 32; reg++)
		printk("r%02d  ", reg);
	printk("\n");
	for (phy = 0; phy < 8; phy++) {
		printk("phy %02d: ", phy);
		for (reg = 0; reg < 32; reg++)
			printk("%04x ", soc_phy_rd(sw, phy, reg));
		printk("\n");
	}
}

void soc_debug(struct switch_device* sw, u32 flags, u32 addr, u32 value)
{
	/* Runs before the dump, so a dump requested in the same call shows the state after the write. */
	if (flags & DEBUG_REGISTER) {
		printk("rd switch reg %08x: %08x\n", addr, soc_rd(sw, addr));
		soc_wr(sw, addr, value);
		/* Reads the chip again instead of echoing the value, so bits that did not take the write
		   can be seen. */
		printk("wr switch reg %08x: %08x\n", addr, soc_rd(sw, addr));
	}
	if (!(flags & DEBUG_DUMP))
		return;
	dump_globals(sw, globals_low);
	dump_ports(sw);
	dump_globals(sw, globals_high);
	dump_vlans(sw);
	dump_addresses(sw);
	dump_acl(sw);
	dump_phys(sw);
}
