#include "network/dav_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <charconv>
#include <memory>
#include <mutex>

namespace plova::rt {
namespace {

void init_libxml_once() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

std::string qualified_name(const xmlNode* node) {
  const char* ns = node->ns != nullptr && node->ns->href != nullptr
                       ? reinterpret_cast<const char*>(node->ns->href)
                       : "";
  std::string name = "{";
  name.append(ns).append("}").append(reinterpret_cast<const char*>(node->name));
  return name;
}

bool is_element(const xmlNode* node, std::string_view ns, std::string_view local) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return false;
  const std::string_view name = reinterpret_cast<const char*>(node->name);
  const std::string_view node_ns =
      node->ns != nullptr && node->ns->href != nullptr
          ? std::string_view(reinterpret_cast<const char*>(node->ns->href))
          : std::string_view();
  return name == local && node_ns == ns;
}

bool is_dav(const xmlNode* node, std::string_view local) {
  return is_element(node, kDavNamespace, local);
}

std::string trimmed(std::string text) {
  std::size_t begin = 0;
  while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  std::size_t end = text.size();
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

std::string text_of_node(const xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  if (content == nullptr) return {};
  std::string text = reinterpret_cast<const char*>(content);
  xmlFree(content);
  return trimmed(std::move(text));
}

void gather_below(const xmlNode* node, DavProperty& property) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    property.elements.push_back(qualified_name(child));
    if (is_dav(child, "href")) property.hrefs.push_back(text_of_node(child));
    gather_below(child, property);
  }
}

DavProperty property_of(const xmlNode* node) {
  DavProperty property;
  property.name = qualified_name(node);
  property.text = text_of_node(node);
  gather_below(node, property);
  return property;
}

void read_propstat(const xmlNode* propstat, DavResponse& response) {
  int status = 200;
  for (const xmlNode* child = propstat->children; child != nullptr; child = child->next) {
    if (is_dav(child, "status")) status = status_of_line(text_of_node(child));
  }
  if (status < 200 || status > 299) return;
  for (const xmlNode* child = propstat->children; child != nullptr; child = child->next) {
    if (!is_dav(child, "prop")) continue;
    for (const xmlNode* prop = child->children; prop != nullptr; prop = prop->next) {
      if (prop->type == XML_ELEMENT_NODE) response.properties.push_back(property_of(prop));
    }
  }
}

DavResponse response_of(const xmlNode* node) {
  DavResponse response;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (is_dav(child, "href")) response.hrefs.push_back(text_of_node(child));
    if (is_dav(child, "status")) response.status = status_of_line(text_of_node(child));
    if (is_dav(child, "propstat")) read_propstat(child, response);
  }
  return response;
}

struct DocumentFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// "{DAV:}getetag" as an element of the request, with the prefixes the bodies declare.
std::string element_of(std::string_view qualified) {
  const std::size_t close = qualified.find('}');
  const std::string_view ns = qualified.substr(1, close - 1);
  const std::string_view local = qualified.substr(close + 1);
  const std::string prefix = ns == kDavNamespace ? "d:" : ns == kCardDavNamespace ? "c:" : "";
  return "<" + prefix + std::string(local) + "/>";
}

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
constexpr std::string_view kNamespaces =
    " xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\"";

}  // namespace

const DavProperty* DavResponse::property(std::string_view name) const {
  for (const DavProperty& p : properties) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::string DavResponse::text_of(std::string_view name) const {
  const DavProperty* p = property(name);
  return p != nullptr ? p->text : std::string();
}

int status_of_line(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (!line.starts_with("HTTP/") || space == std::string_view::npos) return 0;
  int status = 0;
  const char* begin = line.data() + space + 1;
  const auto [end, error] = std::from_chars(begin, line.data() + line.size(), status);
  return error == std::errc() && end - begin == 3 ? status : 0;
}

Result<Multistatus> parse_multistatus(std::string_view body) {
  init_libxml_once();
  std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
  if (!context) return Result<Multistatus>::error("out of memory reading the server's answer");
  // No network, no DTD loaded, no entities substituted, no messages on standard error.
  constexpr int kOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  std::unique_ptr<xmlDoc, DocumentFree> doc(xmlCtxtReadMemory(
      context.get(), body.data(), static_cast<int>(body.size()), "answer.xml", nullptr, kOptions));
  if (!doc) {
    const xmlError* error = xmlCtxtGetLastError(context.get());
    std::string reason = error != nullptr && error->message != nullptr
                             ? trimmed(error->message)
                             : std::string("not well-formed");
    if (error != nullptr) reason += " (line " + std::to_string(error->line) + ")";
    return Result<Multistatus>::error("the server's answer is no readable XML: " + reason,
                                      ErrorKind::kDamaged);
  }
  if (doc->intSubset != nullptr) {
    return Result<Multistatus>::error("the server's answer declares a DTD, which WebDAV never does",
                                      ErrorKind::kDamaged);
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!is_dav(root, "multistatus")) {
    return Result<Multistatus>::error("the server's answer is no WebDAV multistatus",
                                      ErrorKind::kDamaged);
  }
  Multistatus result;
  for (const xmlNode* child = root->children; child != nullptr; child = child->next) {
    if (is_dav(child, "response")) result.responses.push_back(response_of(child));
    if (is_dav(child, "sync-token")) result.sync_token = text_of_node(child);
  }
  return result;
}

std::string propfind_body(const std::vector<std::string>& properties) {
  std::string body(kXmlHead);
  body += "<d:propfind" + std::string(kNamespaces) + "><d:prop>";
  for (const std::string& name : properties) body += element_of(name);
  return body + "</d:prop></d:propfind>\n";
}

std::string sync_collection_body(std::string_view sync_token) {
  std::string body(kXmlHead);
  body += "<d:sync-collection" + std::string(kNamespaces) + ">";
  body += sync_token.empty() ? "<d:sync-token/>"
                             : "<d:sync-token>" + escaped(sync_token) + "</d:sync-token>";
  return body + "<d:sync-level>1</d:sync-level><d:prop><d:getetag/></d:prop></d:sync-collection>\n";
}

std::string multiget_body(const std::vector<std::string>& hrefs) {
  std::string body(kXmlHead);
  body += "<c:addressbook-multiget" + std::string(kNamespaces) +
          "><d:prop><d:getetag/><c:address-data/></d:prop>";
  for (const std::string& href : hrefs) body += "<d:href>" + escaped(href) + "</d:href>";
  return body + "</c:addressbook-multiget>\n";
}

std::string make_address_book_body(std::string_view display_name) {
  std::string body(kXmlHead);
  body += "<d:mkcol" + std::string(kNamespaces) +
          "><d:set><d:prop><d:resourcetype><d:collection/><c:addressbook/></d:resourcetype>"
          "<d:displayname>" +
          escaped(display_name) + "</d:displayname></d:prop></d:set></d:mkcol>\n";
  return body;
}

std::string allprop_body() {
  return std::string(kXmlHead) + "<d:propfind" + std::string(kNamespaces) +
         "><d:allprop/></d:propfind>\n";
}

std::string set_properties_body(const std::vector<std::pair<std::string, std::string>>& values) {
  std::string body(kXmlHead);
  body += "<d:propertyupdate" + std::string(kNamespaces) + "><d:set><d:prop>";
  for (const auto& [name, text] : values) {
    // Each element declares its own namespace, whatever it is (an empty one too).
    const std::size_t close = name.find('}');
    const std::string ns = name.substr(1, close - 1);
    const std::string local = name.substr(close + 1);
    const std::string tag = ns.empty() ? local : "p:" + local;
    const std::string declared = ns.empty() ? " xmlns=\"\"" : " xmlns:p=\"" + escaped(ns) + "\"";
    body += "<" + tag + declared + ">" + escaped(text) + "</" + tag + ">";
  }
  return body + "</d:prop></d:set></d:propertyupdate>\n";
}

}  // namespace plova::rt
