# Checks the web update's build settings: a compiled-in update server is useless, and a
# plain-http one unsafe, without a key that verifies what it sends.
string(STRIP "${TK_UPDATE_URL}" TK_UPDATE_URL)
string(STRIP "${TK_UPDATE_PUBKEY}" TK_UPDATE_PUBKEY)
if(TK_UPDATE_URL AND NOT TK_UPDATE_PUBKEY)
  message(FATAL_ERROR
    "TK_UPDATE_URL is set but TK_UPDATE_PUBKEY is empty. The program trusts only a version "
    "file signed with the key given at build time: set TK_UPDATE_PUBKEY to the base64 line "
    "of the release key's minisign public key (the second line of its .pub file).")
endif()
if(TK_UPDATE_URL AND NOT TK_UPDATE_URL MATCHES "^https://[^/]")
  message(FATAL_ERROR
    "TK_UPDATE_URL must begin with https:// (given: ${TK_UPDATE_URL}).")
endif()
# "Ed" (0x45 0x64), an 8-byte key id and a 32-byte Ed25519 key: 42 bytes, 56 base64 characters.
if(TK_UPDATE_PUBKEY AND NOT TK_UPDATE_PUBKEY MATCHES "^RW[A-Za-z0-9+/]+$")
  message(FATAL_ERROR
    "TK_UPDATE_PUBKEY is not a minisign public key line (RW followed by base64): "
    "${TK_UPDATE_PUBKEY}")
endif()
string(LENGTH "${TK_UPDATE_PUBKEY}" _tk_pubkey_length)
if(TK_UPDATE_PUBKEY AND NOT _tk_pubkey_length EQUAL 56)
  message(FATAL_ERROR
    "TK_UPDATE_PUBKEY has ${_tk_pubkey_length} characters; a minisign public key line has 56.")
endif()
