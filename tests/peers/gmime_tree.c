/* Prints the part tree of each message file as GMime 3 reads it, in the line format of
 * tests/docs/smtp/header_peer.py's tree mode: "=== FILE", then per part in depth-first order
 * "T depth<TAB>type<TAB>name<TAB>filename<TAB>disposition<TAB>cte<TAB>payload", the decoded
 * payload in lower-case hex ("-" for multipart containers).
 * Build: cc gmime_tree.c $(pkg-config --cflags --libs gmime-3.0) */
#include <fcntl.h>
#include <gmime/gmime.h>
#include <stdio.h>

static const char* Text(const char* text) { return text ? text : ""; }

static void Walk(GMimeObject* object, int depth) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  char* mimeType = g_mime_content_type_get_mime_type(type);
  char* lower = g_ascii_strdown(mimeType, -1);
  printf("T %d\t%s\t%s\t", depth, lower, Text(g_mime_object_get_content_type_parameter(object, "name")));
  g_free(lower);
  g_free(mimeType);
  if (GMIME_IS_MULTIPART(object)) {
    printf("\t%s\t\t-\n", Text(g_mime_object_get_disposition(object)));
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); i++)
      Walk(g_mime_multipart_get_part(multipart, i), depth + 1);
    return;
  }
  if (!GMIME_IS_PART(object)) {
    printf("\t\t\t?\n");
    return;
  }
  GMimePart* part = GMIME_PART(object);
  const char* disposition = g_mime_object_get_disposition(object);
  char* dispositionLower = g_ascii_strdown(Text(disposition), -1);
  const char* cte = g_mime_object_get_header(object, "Content-Transfer-Encoding");
  char* cteLower = g_ascii_strdown(Text(cte), -1);
  g_strstrip(cteLower);
  printf("%s\t%s\t%s\t", Text(g_mime_part_get_filename(part)), dispositionLower, cteLower);
  g_free(dispositionLower);
  g_free(cteLower);
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  GMimeStream* memory = g_mime_stream_mem_new();
  if (content) g_mime_data_wrapper_write_to_stream(content, memory);
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory));
  for (guint i = 0; i < bytes->len; i++) printf("%02x", bytes->data[i]);
  printf("\n");
  g_object_unref(memory);
}

int main(int argc, char** argv) {
  g_mime_init();
  for (int i = 1; i < argc; i++) {
    printf("=== %s\n", argv[i]);
    GMimeStream* stream = g_mime_stream_fs_open(argv[i], O_RDONLY, 0, NULL);
    if (!stream) return 1;
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, NULL);
    if (!message) return 1;
    Walk(g_mime_message_get_mime_part(message), 0);
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
  }
  return 0;
}
