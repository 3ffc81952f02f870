// Messages made safe to show (see message_request.h).
#include "message_request.h"

#include "text_encoding.h"

int ShowMessage(MessageSink& sink, const MessageRequest& request) {
  MessageRequest shown = request;
  shown.title = ShownText(request.title);
  shown.text = ShownText(request.text, true);
  return sink.Show(shown);
}
