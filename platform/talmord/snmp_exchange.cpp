// The session is built from the request (community, or the USM user with
// keys made from its passwords), opened without net-snmp's blocking engine-ID
// probe: the first request finds the engine through the agent's report.
#include "platform/talmord/snmp_exchange.h"

#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstdlib>

#include "platform/courier/errors.h"
#include "platform/talmord/snmp_usm_users.h"
#include "platform/talmord/snmp_varbind.h"
#include "platform/wire/talmord_wire.h"

namespace talmord {

namespace {

// The text of the library's last error for a session (or the one that did not open).
std::string libraryError(void* opened, netsnmp_session* unopened)
{
	int libraryCode = 0, systemCode = 0;
	char* text = nullptr;
	// An open session keeps its own error, while an open that failed leaves it in the
	// netsnmp_session that was passed in, so exactly one of the two arguments is used.
	if (opened)
		snmp_sess_error(opened, &libraryCode, &systemCode, &text);
	else
		snmp_error(unopened, &libraryCode, &systemCode, &text);
	std::string out = text ? text : "unknown net-snmp error";
	// The library allocates the text for the caller, so it is freed here once out holds a copy.
	std::free(text);
	return out;
}

// Ku of a password under the authentication protocol (USM derives both keys
// with it); false with *error naming the key when the library cannot.
bool makeKey(netsnmp_session& s, const std::string& password, u_char* key, size_t* length, const char* which,
	std::string* error)
{
	*length = USM_AUTH_KU_LEN;
	// length goes in as the room in key and comes back as the key's real length, which is why it
	// is set just before.
	if (generate_Ku(s.securityAuthProto, u_int(s.securityAuthProtoLen),
			reinterpret_cast<const u_char*>(password.data()), password.size(), key, length) == SNMPERR_SUCCESS)
		return true;
	*error = std::string("cannot make the ") + which + " key";
	return false;
}

// Fills in the USM part of s. The user name is not copied: s points into r, so r must outlive the
// snmp_sess_open call that copies the session.
bool setUser(netsnmp_session& s, const SnmpRequest& r, std::string* error)
{
	s.securityName = const_cast<char*>(r.community.c_str());
	s.securityNameLen = r.community.size();
	s.securityLevel = r.security == SnmpSecurity::None ? SNMP_SEC_LEVEL_NOAUTH
		: r.security == SnmpSecurity::Auth             ? SNMP_SEC_LEVEL_AUTHNOPRIV
													   : SNMP_SEC_LEVEL_AUTHPRIV;
	if (r.security == SnmpSecurity::None)
		return true;
	bool md5 = r.auth == SnmpAuth::Md5;
	// Must be set before either makeKey call, which reads the protocol from s, also for the
	// encryption key.
	s.securityAuthProto = md5 ? usmHMACMD5AuthProtocol : usmHMACSHA1AuthProtocol;
	s.securityAuthProtoLen = md5 ? USM_AUTH_PROTO_MD5_LEN : USM_AUTH_PROTO_SHA_LEN;
	if (!makeKey(s, r.authPassword, s.securityAuthKey, &s.securityAuthKeyLen, "authentication", error))
		return false;
	if (r.security != SnmpSecurity::AuthPriv)
		return true;
	bool des = r.privacy == SnmpPrivacy::Des;
	s.securityPrivProto = des ? usmDESPrivProtocol : usmAESPrivProtocol;
	s.securityPrivProtoLen = des ? USM_PRIV_PROTO_DES_LEN : USM_PRIV_PROTO_AES_LEN;
	return makeKey(s, r.privPassword, s.securityPrivKey, &s.securityPrivKeyLen, "encryption", error);
}

}  // namespace

std::unique_ptr<SnmpExchange> SnmpExchange::start(const SnmpRequest& request, zt::ThinRunner& runner, Done done,
	std::string* error)
{
	std::unique_ptr<SnmpExchange> exchange(new SnmpExchange(runner, std::move(done), request));
	// open comes first because send needs session_. When either fails, the destructor releases
	// whatever open had already acquired.
	if (!exchange->open(request, error) || !exchange->send(request, error))
		return nullptr;
	exchange->rearm();
	return exchange;
}

SnmpExchange::SnmpExchange(zt::ThinRunner& runner, Done done, const SnmpRequest& request)
	: runner_(runner),
	  done_(std::move(done)),
	  target_(snmpTargetText(request)),
	  tries_(request.tries),
	  timer_([this] { onTimer(); }, &runner)
{
}

SnmpExchange::~SnmpExchange()
{
	// The runner lets go of the socket before snmp_sess_close closes it; otherwise it would watch
	// a closed descriptor, whose number may be reused.
	timer_.stop();
	if (fd_ >= 0)
		runner_.removeSocket(fd_);
	if (session_)
		snmp_sess_close(session_);
}

bool SnmpExchange::open(const SnmpRequest& r, std::string* error)
{
	netsnmp_session s;
	snmp_sess_init(&s);
	std::string peer = "udp:" + target_;
	s.peername = peer.data();
	// The library counts only the repeats after the first send: 3 tries are 2 retries.
	// readSnmpRequest keeps tries at 1 or more, so this does not go below 0.
	s.retries = int(r.tries) - 1;
	// The library wants microseconds: 3000 ms become 3000000.
	s.timeout = long(r.tryTimeoutMs) * 1000;
	s.callback = onPdu;
	s.callback_magic = this;
	if (r.version == SnmpVersion::V3) {
		s.version = SNMP_VERSION_3;
		s.flags |= SNMP_FLAGS_DONT_PROBE;
		if (!setUser(s, r, error))
			return false;
		forgetOtherUsmKeys(s);
	} else {
		s.version = r.version == SnmpVersion::V1 ? SNMP_VERSION_1 : SNMP_VERSION_2c;
		s.community = reinterpret_cast<u_char*>(const_cast<char*>(r.community.data()));
		s.community_len = r.community.size();
	}
	// The library makes its own copy of s, so peer and the strings of r need to last only until
	// this call returns.
	session_ = snmp_sess_open(&s);
	if (!session_) {
		*error = "cannot open an SNMP session to " + target_ + ": " + libraryError(nullptr, &s);
		return false;
	}
	netsnmp_transport* transport = snmp_sess_transport(session_);
	if (!transport || transport->sock < 0) {
		*error = "the SNMP session to " + target_ + " has no socket";
		return false;
	}
	// The descriptor still belongs to the session's transport; fd_ only serves to watch it and
	// must not be closed here.
	fd_ = transport->sock;
	runner_.addSocket(fd_, zt::ThinRunner::Read, [this](int, uint32_t) { onReadable(); });
	return true;
}

bool SnmpExchange::send(const SnmpRequest& r, std::string* error)
{
	netsnmp_pdu* pdu = snmp_pdu_create(r.getNext ? SNMP_MSG_GETNEXT : SNMP_MSG_GET);
	for (const std::vector<uint32_t>& asked : r.oids) {
		std::vector<oid> name(asked.begin(), asked.end());
		snmp_add_null_var(pdu, name.data(), name.size());
	}
	// On success the library owns pdu and frees it; on 0 it is still ours.
	if (snmp_sess_async_send(session_, pdu, onPdu, this) == 0) {
		snmp_free_pdu(pdu);
		*error = "cannot send to " + target_ + ": " + libraryError(session_, nullptr);
		return false;
	}
	return true;
}

// Only stores the outcome in answer_. It runs inside snmp_sess_read2 or snmp_sess_timeout, and
// done may destroy the exchange and with it the session the library is still using, so
// finishIfAnswered calls done after those return.
int SnmpExchange::onPdu(int operation, snmp_session* session, int, snmp_pdu* pdu, void* self)
{
	auto* exchange = static_cast<SnmpExchange*>(self);
	// Each retry is announced too; only these end the request.
	if (operation == NETSNMP_CALLBACK_OP_RESEND || operation == NETSNMP_CALLBACK_OP_CONNECT)
		return 1;
	if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu)
		exchange->answer_ = snmpAnswer(*pdu);
	else if (operation == NETSNMP_CALLBACK_OP_TIMED_OUT)
		exchange->answer_ = zt::errorMsg(zt::ERR_TIMEOUT,
			"no answer from " + exchange->target_ + " after " + std::to_string(exchange->tries_) +
				(exchange->tries_ == 1 ? " try" : " tries"));
	else
		exchange->answer_ = zt::failedMsg("the SNMP request to " + exchange->target_ +
			" failed: " + snmp_api_errstring(session ? session->s_snmp_errno : SNMPERR_GENERR));
	return 1;
}

void SnmpExchange::onReadable()
{
	// A plain fd_set ends at FD_SETSIZE, and a process with many descriptors can get a higher one;
	// this set is sized to hold bit fd_.
	netsnmp_large_fd_set ready;
	netsnmp_large_fd_set_init(&ready, fd_ + 1);
	NETSNMP_LARGE_FD_SET(fd_, &ready);
	snmp_sess_read2(session_, &ready);
	netsnmp_large_fd_set_cleanup(&ready);
	// After true the exchange may be gone, so no member may be touched. False means that what was
	// read did not end the request, as with an engine report in version 3, and the library's
	// deadline may have moved.
	if (!finishIfAnswered())
		rearm();
}

void SnmpExchange::onTimer()
{
	// Sends the request again when a try has run out, or calls onPdu with the time-out when no
	// retries are left. When nothing is due yet it does nothing, and rearm waits for the rest.
	snmp_sess_timeout(session_);
	if (!finishIfAnswered())
		rearm();
}

void SnmpExchange::rearm()
{
	int fds = 0;
	int block = 1;
	timeval wait{};
	netsnmp_large_fd_set watched;
	netsnmp_large_fd_set_init(&watched, fd_ + 1);
	// Only wait and block matter here, as the runner already watches the socket. block comes back
	// 0 with wait filled in while a request has a deadline, and stays 1 when there is none.
	snmp_sess_select_info2(session_, &fds, &watched, &wait, &block);
	netsnmp_large_fd_set_cleanup(&watched);
	if (block) {
		// Nothing outstanding and no answer: the library dropped the request.
		answer_ = zt::failedMsg("the SNMP request to " + target_ + " ended without an answer");
		// The reply goes out through onTimer instead of from here, because start calls rearm too
		// and done must not run before its caller holds the exchange.
		timer_.start(std::chrono::milliseconds(0));
		return;
	}
	// Rounded up to whole milliseconds: 1500 µs give 2 ms. Rounding down would wake the timer
	// before the retry is due and make it spin through short or zero waits.
	long long ms = (long long)wait.tv_sec * 1000 + (wait.tv_usec + 999) / 1000;
	timer_.start(std::chrono::milliseconds(ms));
}

bool SnmpExchange::finishIfAnswered()
{
	if (!answer_)
		return false;
	// done and the reply move to locals first, because done may destroy this exchange, and done_
	// with it, while it is still running.
	Done done = std::move(done_);
	zt::message reply = std::move(*answer_);
	answer_.reset();
	done(std::move(reply));
	return true;
}

}  // namespace talmord
